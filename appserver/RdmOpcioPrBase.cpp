/*
 * Serves the remote methods for price composition: queries on products, items and formulas, and
 * the writes to FORMPRECOPCIO. The constructor ties method names to handlers that unpack the
 * arguments and, where a list was changed, put it back. Reads use SelectPacket or, for repeated
 * look-ups, the statement cache behind Prepared. Writes open a WriteTransaction before their
 * checks, so that checks and changes see the same data and an early Failure return rolls back.
 * SetItens hands a change packet row by row to ItemWriter, while CadastroAutomatico and
 * SetUpdFormPreco work on whole products.
 */
#include "appserver/RdmOpcioPrBase.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "appserver/CodeList.h"
#include "appserver/Database.h"
#include "appserver/FormulaEvaluator.h"
#include "appserver/PacketQuery.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace appserver {
namespace {

using vcl::TDataPacket;
using vcl::Variant;
using vcl::VariantArray;

// The order must match the SELECT in GetItens, because values are converted by position, not by
// name.
std::vector<vcl::TFieldDefData> ItemFields() {
  return {StringField("CDFILIAL", 4),          StringField("CDPRODUTO", 10),
          StringField("CDITFORPRECO", 3),      FloatField("VRPEFORMPREC"),
          StringField("NMITFORPRECO", 50),     StringField("IDITFORPRECO", 1),
          StringField("DSFORMCALCPRECO", 255), FloatField("NRSEQFORMPRECOPCIO"),
          StringField("CDFATPRECO", 3)};
}

// Codes of a product list: separated by commas, blanks anywhere ignored, repeats dropped.
std::vector<std::string> SplitList(const std::string& list) {
  // "001, 002,001" gives 001 and 002. Blanks inside a code vanish too, so "00 1" counts as 001.
  return SplitCodes(
      list, [](char c) { return c == ','; },
      [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// ---- change packet --------------------------------------------------------------------------

// Positions of the record's fields in the delta; NMITFORPRECO and IDITFORPRECO come from the
// catalogue and are ignored when sent.
struct ItemColumns {
  // -1 marks a field the packet does not have; At answers it with an empty Variant, so no caller
  // needs a special case.
  int filial = -1, produto = -1, item = -1, percent = -1, formula = -1, seq = -1, fator = -1;
};

// One row as it was sent, before any check. The values stay Variants because a field that was not
// sent must remain distinguishable until Merge has run.
struct ItemValues {
  Variant filial, produto, item, percent, formula, seq, fator;
};

// A row with fewer values than the packet has fields is accepted as well: the positions beyond its
// end read as not sent.
Variant At(const VariantArray& values, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return {};
  return values[static_cast<std::size_t>(index)];
}

ItemValues Extract(const VariantArray& values, const ItemColumns& c) {
  return {At(values, c.filial),  At(values, c.produto), At(values, c.item), At(values, c.percent),
          At(values, c.formula), At(values, c.seq),     At(values, c.fator)};
}

// A modified row may carry only the fields that changed; the rest keep their original values.
ItemValues Merge(const ItemValues& original, const ItemValues& current) {
  // Decides field by field. If a modified row sends just a new percentage, the key, the formula
  // and the number come from the original, and the merged row can be checked like a complete one.
  const auto pick = [](const Variant& now, const Variant& before) {
    return now.IsEmpty() ? before : now;
  };
  return {pick(current.filial, original.filial),   pick(current.produto, original.produto),
          pick(current.item, original.item),       pick(current.percent, original.percent),
          pick(current.formula, original.formula), pick(current.seq, original.seq),
          pick(current.fator, original.fator)};
}

// A row refused for a business rule; the message goes back in the envelope.
struct RowError {
  // Thrown by the checks below and caught in SetItens, which turns it into a Failure. It does not
  // derive from std::exception, so a handler for those would miss it; new callers of Insert,
  // Update or Delete must catch it by name.
  std::string message;
};

// Builds the start of the messages before the item code has been checked, so it has to cope with a
// missing or empty code.
std::string ItemLabel(const Variant& item) {
  const std::string code = vcl::VarIsClear(item) ? std::string() : vcl::VarToStr(item);
  return code.empty() ? "Item sem código" : "Item " + code;
}

std::string TextValue(const Variant& value, const char* label, std::size_t size,
                      const std::string& item, bool required) {
  if (vcl::VarIsClear(value)) {
    if (required) throw RowError{item + ": " + label + " deve ser informado(a)."};
    return {};
  }
  // A number is refused, not converted: the numeric value 1 could not tell whether the code "001"
  // or "1" was meant.
  if (value.Type() != vcl::VarType::String) {
    throw RowError{item + ": " + label + " deve ser texto."};
  }
  std::string text = value.AsString();
  if (required && text.empty()) throw RowError{item + ": " + label + " deve ser informado(a)."};
  // The limit counts characters, not bytes: "São" has length 3 although it takes 4 bytes in UTF-8.
  if (vcl::Utf8Length(text) > size) {
    throw RowError{item + ": " + label + " excede " + std::to_string(size) + " caracteres."};
  }
  return text;
}

// A row that has passed ToRecord: the four codes are present and within their sizes, and the
// percentage is finite. The number may still be open; Insert and Update fill it before they call
// CheckSequenceFree, which reads it without a test.
struct ItemRecord {
  std::string filial, produto, item, fator;
  double percent = 0;
  std::optional<std::string> formula;  // nullopt stores NULL
  std::optional<long long> seq;        // nullopt: numbered by the server
};

// Stops at the first bad field, so a row reports one problem at a time. It looks at the values
// alone; whether the codes exist in the database is left to CheckReferences.
ItemRecord ToRecord(const ItemValues& v) {
  const std::string label = ItemLabel(v.item);
  ItemRecord r;
  r.item = TextValue(v.item, "código do item", 3, label, true);
  r.filial = TextValue(v.filial, "filial", 4, label, true);
  r.produto = TextValue(v.produto, "produto", 10, label, true);
  r.fator = TextValue(v.fator, "fator de ajuste", 3, label, true);
  if (vcl::VarIsClear(v.percent)) throw RowError{label + ": percentual deve ser informado."};
  try {
    r.percent = v.percent.AsDouble();
  } catch (const vcl::EConvertError&) {
    throw RowError{label + ": percentual inválido."};
  }
  // Keeps NaN and infinity out of the table; NaN would also make the later equality test in
  // CheckUnchanged fail for good.
  if (!std::isfinite(r.percent)) throw RowError{label + ": percentual inválido."};
  // An empty text stays an empty text here; a cleared value leaves nullopt and is stored as NULL.
  if (!vcl::VarIsClear(v.formula)) r.formula = TextValue(v.formula, "fórmula", 255, label, false);
  // An empty text counts as no number, just like a cleared value, and leaves the choice to the
  // caller.
  if (!vcl::VarIsClear(v.seq) && !(v.seq.Type() == vcl::VarType::String && v.seq.AsString().empty())) {
    double seq = 0;
    try {
      seq = v.seq.AsDouble();
    } catch (const vcl::EConvertError&) {
      throw RowError{label + ": sequência inválida."};
    }
    // The number must be whole and at least 1, so 12.5 and 0 are refused. Up to 9e15, which lies
    // below 2 to the power 53, a double holds whole numbers exactly and the cast loses nothing.
    if (!std::isfinite(seq) || seq < 1 || seq > 9e15 || std::floor(seq) != seq) {
      throw RowError{label + ": sequência inválida."};
    }
    r.seq = static_cast<long long>(seq);
  }
  return r;
}

// The query must have one placeholder and select an integer. The answer is whether a row came
// back; the value itself is not used.
bool Exists(soci::session& sql, const std::string& text, const std::string& a) {
  int one = 0;
  sql << text, soci::use(a), soci::into(one);
  return sql.got_data();
}

// Applies single changes inside a transaction the caller has opened, and does not commit. Since it
// works directly on the tables, a later change in a packet sees the effect of the earlier ones.
class ItemWriter {
 public:
  explicit ItemWriter(soci::session& sql) : sql_(sql) {}

  void Insert(const ItemValues& current) {
    ItemRecord r = ToRecord(current);
    CheckReferences(r);
    if (KeyExists(r.filial, r.produto, r.fator, r.item)) {
      throw RowError{"Item " + r.item + " já cadastrado para o produto " + r.produto +
                     " nesta filial e fator de ajuste."};
    }
    // Numbered after the checks above, so a refused row draws no number. A number sent by the
    // client may be taken, which CheckSequenceFree finds out; a fresh one lies above those stored.
    if (!r.seq) r.seq = NextSequence(sql_);
    CheckSequenceFree(r, std::nullopt);
    // With i_null the database stores NULL and ignores the empty text in `formula`; this keeps
    // NULL and an empty formula apart in the table.
    soci::indicator formula_ind = r.formula ? soci::i_ok : soci::i_null;
    const std::string formula = r.formula.value_or(std::string());
    const long long seq = *r.seq;
    sql_ << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
            "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
            "VALUES (:f, :p, :t, :i, :v, :d, :s)",
        soci::use(r.filial), soci::use(r.produto), soci::use(r.fator), soci::use(r.item),
        soci::use(r.percent), soci::use(formula, formula_ind), soci::use(seq);
    KeepSequenceAhead(seq);
  }

  void Update(const ItemValues& original, const ItemValues& current) {
    // Comes first, so that a row someone else changed is reported as a conflict before its new
    // values are examined. `before` then holds the old key and the stored number.
    const ItemRecord before = CheckUnchanged(original);
    ItemRecord r = ToRecord(Merge(original, current));
    CheckReferences(r);
    // KeyExists would find the row itself when the key is unchanged, so the duplicate test runs
    // just for a changed one.
    const bool key_changed = r.filial != before.filial || r.produto != before.produto ||
                             r.fator != before.fator || r.item != before.item;
    if (key_changed && KeyExists(r.filial, r.produto, r.fator, r.item)) {
      throw RowError{"Item " + r.item + " já cadastrado para o produto " + r.produto +
                     " nesta filial e fator de ajuste."};
    }
    // A modified row may come without a number; CheckUnchanged has filled before.seq from the
    // table, so the row keeps the one it has.
    if (!r.seq) r.seq = before.seq;
    CheckSequenceFree(r, before.seq);
    soci::indicator formula_ind = r.formula ? soci::i_ok : soci::i_null;
    const std::string formula = r.formula.value_or(std::string());
    const long long seq = *r.seq;
    // The WHERE clause uses the old key and SET the new one, which is how a row can move to
    // another item, product, branch or factor.
    sql_ << "UPDATE FORMPRECOPCIO SET CDFILIAL = :f, CDPRODUTO = :p, CDFATPRECO = :t, "
            "CDITFORPRECO = :i, VRPEFORMPREC = :v, DSFORMCALCPRECO = :d, NRSEQFORMPRECOPCIO = :s "
            "WHERE CDFILIAL = :of AND CDPRODUTO = :op AND CDFATPRECO = :ot AND CDITFORPRECO = :oi",
        soci::use(r.filial), soci::use(r.produto), soci::use(r.fator), soci::use(r.item),
        soci::use(r.percent), soci::use(formula, formula_ind), soci::use(seq),
        soci::use(before.filial), soci::use(before.produto), soci::use(before.fator),
        soci::use(before.item);
    KeepSequenceAhead(seq);
  }

  void Delete(const ItemValues& original) {
    // A row that was changed or removed since the client read it is not deleted but reported as a
    // conflict.
    const ItemRecord before = CheckUnchanged(original);
    sql_ << "DELETE FROM FORMPRECOPCIO WHERE CDFILIAL = :f AND CDPRODUTO = :p AND "
            "CDFATPRECO = :t AND CDITFORPRECO = :i",
        soci::use(before.filial), soci::use(before.produto), soci::use(before.fator),
        soci::use(before.item);
    // The formula may name the deleted item: the remaining items lose it, as the screen warns.
    sql_ << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL "
            "WHERE CDFILIAL = :f AND CDPRODUTO = :p AND CDFATPRECO = :t",
        soci::use(before.filial), soci::use(before.produto), soci::use(before.fator);
  }

  // Raises the counter above both its own value and the highest stored number: with the counter at
  // 40 and 45 in the table, the result is 46. The caller must hold a write transaction, or another
  // session could write between the UPDATE and the SELECT.
  static long long NextSequence(soci::session& sql) {
    // Never below a number in use, even one stored by another tool.
    sql << "UPDATE SEQUENCIA SET NRULTIMO = max(NRULTIMO, "
           "(SELECT coalesce(max(NRSEQFORMPRECOPCIO), 0) FROM FORMPRECOPCIO)) + 1 "
           "WHERE NMSEQUENCIA = 'FORMPRECOPCIO'";
    long long next = 0;
    sql << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'", soci::into(next);
    // Without a counter row the UPDATE above changed nothing. The row is then created one above
    // the highest stored number, which gives 1 for an empty table.
    if (!sql.got_data()) {
      sql << "INSERT INTO SEQUENCIA (NMSEQUENCIA, NRULTIMO) SELECT 'FORMPRECOPCIO', "
             "coalesce(max(NRSEQFORMPRECOPCIO), 0) + 1 FROM FORMPRECOPCIO";
      sql << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'",
          soci::into(next);
    }
    return next;
  }

 private:
  // The stored row must still hold the values the client read; otherwise someone else changed
  // or removed it since, and writing over it would lose that change.
  ItemRecord CheckUnchanged(const ItemValues& original) {
    ItemRecord o;
    try {
      // Original values that fail the checks cannot be matched to a stored row, so the client gets
      // the conflict message instead of a complaint about fields it did not edit.
      o = ToRecord(original);
    } catch (const RowError&) {
      throw RowError{kMsgConflict};
    }
    double percent = 0;
    std::string formula;
    soci::indicator formula_ind = soci::i_null;
    long long seq = 0;
    sql_ << "SELECT VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO FROM FORMPRECOPCIO "
            "WHERE CDFILIAL = :f AND CDPRODUTO = :p AND CDFATPRECO = :t AND CDITFORPRECO = :i",
        soci::use(o.filial), soci::use(o.produto), soci::use(o.fator), soci::use(o.item),
        soci::into(percent), soci::into(formula, formula_ind), soci::into(seq);
    if (!sql_.got_data()) throw RowError{kMsgConflict};
    // NULL and an empty text count as the same formula, so a client that returns one for the other
    // causes no conflict.
    const std::string stored_formula = formula_ind == soci::i_ok ? formula : std::string();
    // The percentage is compared exactly, which relies on the client sending back the value it
    // read without rounding it. The number is compared only if it was sent.
    const bool same = percent == o.percent && stored_formula == o.formula.value_or(std::string()) &&
                      (!o.seq || *o.seq == seq);
    if (!same) throw RowError{kMsgConflict};
    // Update needs the stored number even when the client left it out.
    o.seq = seq;
    return o;
  }

  // Looks up the four codes one after another, so that the message can name the one that is
  // missing.
  void CheckReferences(const ItemRecord& r) {
    if (!Exists(sql_, "SELECT 1 FROM ITFORPRECO WHERE CDITFORPRECO = :c", r.item)) {
      throw RowError{"Item " + r.item + " não cadastrado."};
    }
    if (!Exists(sql_, "SELECT 1 FROM FILIAL WHERE CDFILIAL = :c", r.filial)) {
      throw RowError{"Item " + r.item + ": filial " + r.filial + " não cadastrada."};
    }
    if (!Exists(sql_, "SELECT 1 FROM PRODUTO WHERE CDPRODUTO = :c", r.produto)) {
      throw RowError{"Item " + r.item + ": produto " + r.produto + " não cadastrado."};
    }
    if (!Exists(sql_, "SELECT 1 FROM FATORPRECO WHERE CDFATPRECO = :c", r.fator)) {
      throw RowError{"Item " + r.item + ": fator de ajuste " + r.fator + " não cadastrado."};
    }
  }

  // Branch, product, factor and item together identify a row; the same item may therefore appear
  // again under another factor.
  bool KeyExists(const std::string& filial, const std::string& produto, const std::string& fator,
                 const std::string& item) {
    int one = 0;
    sql_ << "SELECT 1 FROM FORMPRECOPCIO WHERE CDFILIAL = :f AND CDPRODUTO = :p AND "
            "CDFATPRECO = :t AND CDITFORPRECO = :i",
        soci::use(filial), soci::use(produto), soci::use(fator), soci::use(item), soci::into(one);
    return sql_.got_data();
  }

  void CheckSequenceFree(const ItemRecord& r, std::optional<long long> own) {
    // `own` is the number the row already has. An update that keeps it must skip the search, which
    // would find the row itself; Insert passes nullopt and is checked in full.
    if (own && *own == *r.seq) return;
    int one = 0;
    const long long seq = *r.seq;
    sql_ << "SELECT 1 FROM FORMPRECOPCIO WHERE NRSEQFORMPRECOPCIO = :s", soci::use(seq),
        soci::into(one);
    if (sql_.got_data()) {
      throw RowError{"Item " + r.item + ": sequência " + std::to_string(seq) + " já utilizada."};
    }
  }

  // A number sent by the client must never be handed out again.
  void KeepSequenceAhead(long long seq) {
    // max keeps the counter from falling: at 50, a row numbered 30 leaves it alone, while 80
    // raises it, and the next number is 81.
    sql_ << "UPDATE SEQUENCIA SET NRULTIMO = max(NRULTIMO, :s) WHERE NMSEQUENCIA = 'FORMPRECOPCIO'",
        soci::use(seq);
  }

  soci::session& sql_;
};

}  // namespace

RdmOpcioPrBase::RdmOpcioPrBase(std::unique_ptr<soci::session> sql, std::string operator_code)
    : RemoteDataModule(kRdmOpcioPrBase), sql_(std::move(sql)), operator_(std::move(operator_code)) {
  // The handlers read argument indexes below the number registered with their name. Keep the two
  // in step when a method gains or loses an argument.
  Register("GetProduto", 2,
           [this](VariantArray& a) { return GetProduto(ArgText(a, 0), ArgInt(a, 1)); });
  // The list travels both ways: GetListaProd reduces the local copy to the codes it found, and
  // writing it to a[2] passes that on to the caller.
  Register("GetListaProd", 3, [this](VariantArray& a) {
    std::string list = ArgText(a, 2);
    Variant result = GetListaProd(ArgText(a, 0), ArgInt(a, 1), list);
    a[2] = list;
    return result;
  });
  Register("GetCustExped", 1, [this](VariantArray& a) { return GetCustExped(ArgText(a, 0)); });
  Register("CapturaCodigo", 1, [this](VariantArray& a) { return CapturaCodigo(ArgText(a, 0)); });
  Register("GetItens", 3, [this](VariantArray& a) {
    return GetItens(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2));
  });
  Register("GetPesqItens", 1, [this](VariantArray& a) { return GetPesqItens(ArgText(a, 0)); });
  Register("GetItensAux", 4, [this](VariantArray& a) {
    return GetItensAux(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
  });
  Register("getItens_Nc", 1, [this](VariantArray& a) { return GetItensNc(ArgText(a, 0)); });
  Register("GetTipoItem", 1, [this](VariantArray& a) { return GetTipoItem(ArgText(a, 0)); });
  Register("GetTotal", 2,
           [this](VariantArray& a) { return GetTotal(ArgText(a, 0), ArgText(a, 1)); });
  Register("prxFormOpcio", 0, [this](VariantArray&) { return Variant(PrxFormOpcio()); });
  Register("SetItens", 1, [this](VariantArray& a) { return SetItens(a[0]); });

  Register("GetComp", 0, [this](VariantArray&) { return GetComp(); });
  Register("GetVdComp", 1, [this](VariantArray& a) { return GetVdComp(ArgText(a, 0)); });
  Register("GetPesqForm", 1, [this](VariantArray& a) { return GetPesqForm(ArgText(a, 0)); });
  Register("CadastroAutomatico", 9, [this](VariantArray& a) {
    return CadastroAutomatico(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                              ArgText(a, 4), ArgDouble(a, 5), ArgText(a, 6), ArgText(a, 7),
                              ArgText(a, 8));
  });
  Register("GetItemFormPreco", 3, [this](VariantArray& a) {
    return GetItemFormPreco(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2));
  });
  Register("SetUpdFormPreco", 4, [this](VariantArray& a) {
    return SetUpdFormPreco(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
  });
  // Counting from zero, the handler leaves out indexes 3, 5 and 7.
  Register("GetProduto_Calc", 9, [this](VariantArray& a) {
    // Arguments 4 ("T") and 8 (empty) carry nothing the selection needs; the cost type (6)
    // does not change the list, which shows both costs.
    return GetProdutoCalc(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 4),
                          ArgText(a, 6), ArgText(a, 8));
  });
  Register("getPrecoProd_Calc", 1, [this](VariantArray& a) { return GetPrecoProdCalc(a[0]); });
  Register("getPrecoBase", 0, [this](VariantArray&) { return GetPrecoBase(); });
  // The first argument is a list that goes in and comes back, as in GetListaProd.
  Register("GetLoop", 2, [this](VariantArray& a) {
    std::string list = ArgText(a, 0);
    Variant result = GetLoop(list, ArgText(a, 1));
    a[0] = list;
    return result;
  });
  // Counting from zero, indexes 0, 1, 3 and 6 are not read, and index 4 is the list that goes in
  // and comes back.
  Register("GetWhile", 8, [this](VariantArray& a) {
    // Argument 4 (the client's operator) is not trusted: prices carry the logged-in operator.
    std::string list = ArgText(a, 4);
    Variant result = GetWhile(ArgDate(a, 2), list, a[5], ArgText(a, 7));
    a[4] = list;
    return result;
  });
}

RdmOpcioPrBase::~RdmOpcioPrBase() = default;

// Finds or creates the statement stored under `key`. Fields and text matter on the first call
// alone, so a key must stand for one query; calling it later with another number of parameters
// makes Run throw.
TDataPacket RdmOpcioPrBase::Prepared(const std::string& key, std::vector<vcl::TFieldDefData> fields,
                                     const std::string& text,
                                     const std::vector<std::string>& params) {
  // The first use of a key leaves a null entry here. If preparing then throws, the entry stays
  // null and the next call tries again.
  auto& query = prepared_[key];
  if (!query) {
    query = std::make_unique<PreparedPacketQuery>(*sql_, std::move(fields), text, params.size());
  }
  return query->Run(params);
}

// Lists the products of one tree level that have a cost row in the branch. EXISTS, unlike a join,
// cannot repeat a product. The level is bound as text and comes before the branch because
// parameters are matched by position.
Variant RdmOpcioPrBase::GetProduto(const std::string& branch, int levels) {
  const std::string level = std::to_string(levels);
  return Success(SelectPacket(
      *sql_,
      {StringField("CDARVPROD", 20), StringField("CDPRODUTO", 10), StringField("NMPRODUTO", 50)},
      "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P "
      "WHERE P.CDNVPRODUTO = :n AND EXISTS (SELECT 1 FROM CUSTOPRODUTO C "
      "WHERE C.CDFILIAL = :f AND C.CDPRODUTO = P.CDPRODUTO) ORDER BY P.CDARVPROD",
      level, branch));
}

Variant RdmOpcioPrBase::GetListaProd(const std::string& branch, int levels, std::string& list) {
  const std::vector<std::string> wanted = SplitList(list);
  // The list goes bound as one text; each code is matched between commas.
  std::string bound(1, ',');
  // The outer commas let the search for ",code," match whole codes: "01,02" becomes ",01,02,", in
  // which ",1," is not found. An empty list becomes ",,", which no non-empty code matches.
  bound.append(JoinCodes(wanted)).push_back(',');
  const std::string level = std::to_string(levels);
  TDataPacket packet = SelectPacket(
      *sql_,
      {StringField("CDARVPROD", 20), StringField("CDPRODUTO", 10), StringField("NMPRODUTO", 50)},
      "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P "
      "WHERE P.CDNVPRODUTO = :n AND instr(:l, ',' || P.CDPRODUTO || ',') > 0 "
      "AND EXISTS (SELECT 1 FROM CUSTOPRODUTO C "
      "WHERE C.CDFILIAL = :f AND C.CDPRODUTO = P.CDPRODUTO) ORDER BY P.CDARVPROD",
      level, bound, branch);
  std::set<std::string> found;
  // Index 1 is CDPRODUTO, the second column of the SELECT.
  for (const auto& row : packet.Rows) found.insert(row[1].AsString());
  std::vector<std::string> kept;
  // The returned list keeps the client's order, while the packet is sorted by tree code. Codes
  // that are unknown, on another level or without a cost in the branch drop out of both.
  for (const auto& code : wanted) {
    if (found.count(code)) kept.push_back(code);
  }
  list = JoinCodes(kept);
  return Success(packet);
}

// The inner join gives an empty packet both for an unknown branch and for one whose CDTIPOCUSTOEXP
// is NULL.
Variant RdmOpcioPrBase::GetCustExped(const std::string& branch) {
  return Success(SelectPacket(*sql_, {StringField("CDTIPOCUSTO", 2), StringField("NMTIPOCUSTO", 50)},
                              "SELECT T.CDTIPOCUSTO, T.NMTIPOCUSTO FROM FILIAL F "
                              "JOIN TIPOCUSTO T ON T.CDTIPOCUSTO = F.CDTIPOCUSTOEXP "
                              "WHERE F.CDFILIAL = :f",
                              branch));
}

Variant RdmOpcioPrBase::CapturaCodigo(const std::string& name) {
  // The name must match exactly, including case; an unknown name gives an empty packet.
  return Success(SelectPacket(*sql_, {StringField("CDTIPOCUSTO", 2)},
                              "SELECT CDTIPOCUSTO FROM TIPOCUSTO WHERE NMTIPOCUSTO = :n", name));
}

Variant RdmOpcioPrBase::GetItens(const std::string& branch, const std::string& product,
                                 const std::string& factor) {
  return Success(Prepared(
      "GetItens", ItemFields(),
      "SELECT F.CDFILIAL, F.CDPRODUTO, F.CDITFORPRECO, F.VRPEFORMPREC, I.NMITFORPRECO, "
      "I.IDITFORPRECO, F.DSFORMCALCPRECO, F.NRSEQFORMPRECOPCIO, F.CDFATPRECO "
      "FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
      "WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p AND F.CDFATPRECO = :t ORDER BY F.CDITFORPRECO",
      {branch, product, factor}));
}

Variant RdmOpcioPrBase::GetPesqItens(const std::string& text) {
  TDataPacket all = SelectPacket(*sql_, {StringField("CDITFORPRECO", 3), StringField("NMITFORPRECO", 50)},
                                 "SELECT CDITFORPRECO, NMITFORPRECO FROM ITFORPRECO ORDER BY CDITFORPRECO");
  // Matched here rather than with LIKE: ignores the case of accented letters too, and the
  // user's "%" or "_" are plain characters.
  const std::string needle = vcl::AnsiLowerCase(vcl::Trim(text));
  // A search text that is empty or blank returns the whole catalogue.
  if (needle.empty()) return Success(all);
  TDataPacket matching;
  matching.Fields = all.Fields;
  for (auto& row : all.Rows) {
    // Index 1 is the name, and a match may start anywhere in it. The matching rows keep their
    // order by code.
    if (vcl::AnsiLowerCase(row[1].AsString()).find(needle) != std::string::npos) {
      matching.Rows.push_back(std::move(row));
    }
  }
  return Success(matching);
}

// Tells whether an item is already in a composition: the packet has a row if so and is empty if
// not.
Variant RdmOpcioPrBase::GetItensAux(const std::string& branch, const std::string& product,
                                    const std::string& code, const std::string& factor) {
  return Success(Prepared("GetItensAux", {StringField("CDITFORPRECO", 3)},
                          "SELECT CDITFORPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = :f AND "
                          "CDPRODUTO = :p AND CDITFORPRECO = :i AND CDFATPRECO = :t",
                          {branch, product, code, factor}));
}

Variant RdmOpcioPrBase::GetItensNc(const std::string& code) {
  return Success(Prepared("getItens_Nc", {StringField("NMITFORPRECO", 50)},
                          "SELECT NMITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c", {code}));
}

Variant RdmOpcioPrBase::GetTipoItem(const std::string& code) {
  return Success(Prepared("GetTipoItem", {StringField("IDITFORPRECO", 1)},
                          "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c", {code}));
}

// Adds up the percentages of the items marked 'D'. There is no filter on the factor, so
// compositions of the product under different factors are summed together. coalesce turns the NULL
// sum of no rows into 0, so one row comes back in either case.
Variant RdmOpcioPrBase::GetTotal(const std::string& branch, const std::string& product) {
  return Success(Prepared("GetTotal", {FloatField("VRTOTAL")},
                          "SELECT coalesce(sum(F.VRPEFORMPREC), 0) FROM FORMPRECOPCIO F "
                          "JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
                          "WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p AND I.IDITFORPRECO = 'D'",
                          {branch, product}));
}

// Commits the number at once. It will not be handed out again, even when the client then drops it,
// so gaps in the numbering are normal.
std::string RdmOpcioPrBase::PrxFormOpcio() {
  WriteTransaction tx(*sql_);
  const long long next = ItemWriter::NextSequence(*sql_);
  tx.Commit();
  return std::to_string(next);
}

Variant RdmOpcioPrBase::SetItens(const Variant& delta_arg) {
  TDataPacket delta;
  try {
    // An argument that is not a packet is an error in the call and is thrown as CallError;
    // problems with the data itself are answered with Failure.
    delta = vcl::PacketFromVariant(delta_arg);
  } catch (const vcl::EDatabaseError& e) {
    throw net::CallError("args", std::string("SetItens espera um pacote de alterações: ") + e.what());
  }
  // Nothing to do: returning here avoids taking the write lock.
  if (delta.Changes.empty()) return Success(Variant(vcl::Null));

  ItemColumns c;
  c.filial = delta.FieldIndex("CDFILIAL");
  c.produto = delta.FieldIndex("CDPRODUTO");
  c.item = delta.FieldIndex("CDITFORPRECO");
  c.percent = delta.FieldIndex("VRPEFORMPREC");
  c.formula = delta.FieldIndex("DSFORMCALCPRECO");
  c.seq = delta.FieldIndex("NRSEQFORMPRECOPCIO");
  c.fator = delta.FieldIndex("CDFATPRECO");
  // The formula and the number may be absent: an insert then stores a NULL formula and draws its
  // own number. The fields listed here have no such fallback.
  const std::pair<int, const char*> required[] = {{c.filial, "CDFILIAL"},
                                                  {c.produto, "CDPRODUTO"},
                                                  {c.item, "CDITFORPRECO"},
                                                  {c.percent, "VRPEFORMPREC"},
                                                  {c.fator, "CDFATPRECO"}};
  for (const auto& [index, name] : required) {
    if (index < 0) return Failure(std::string("Pacote de alterações sem o campo ") + name + ".");
  }

  // Opened before the first row is checked, so no other session can write between a check and the
  // change that relies on it.
  WriteTransaction tx(*sql_);
  ItemWriter writer(*sql_);
  try {
    // Changes run in packet order, so a delete followed by an insert of the same key works within
    // one packet. The first refused row ends the loop and undoes the ones before it.
    for (const auto& change : delta.Changes) {
      switch (change.Kind) {
        case vcl::TUpdateKind::Inserted:
          writer.Insert(Extract(change.Current, c));
          break;
        case vcl::TUpdateKind::Modified:
          writer.Update(Extract(change.Original, c), Extract(change.Current, c));
          break;
        case vcl::TUpdateKind::Deleted:
          writer.Delete(Extract(change.Original, c));
          break;
      }
    }
  } catch (const RowError& e) {
    spdlog::info("SetItens refused ({}): {}", operator_, e.message);
    return Failure(e.message);  // the transaction rolls back as it goes out of scope
  }
  tx.Commit();
  return Success(Variant(vcl::Null));
}

}  // namespace appserver

// ---- automatic registration and formula editor ------------------------------------------------

namespace appserver {
namespace {

// Tree codes as typed may still hold mask literals; stored codes have none.
std::string TreeCode(const std::string& text) {
  // "10.10.001" becomes "1010001", the form used in CDARVPROD.
  std::string code;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) code += c;
  }
  return code;
}

// Returns the first column of a query with any number of text parameters. A NULL becomes an empty
// string, so callers that must tell them apart filter NULL out in the query.
std::vector<std::string> Strings(soci::session& sql, const std::string& text,
                                 const std::vector<std::string>& params) {
  soci::statement st(sql);
  // SOCI keeps the addresses of what it binds, so the parameters are copied into a vector that
  // does not change while the statement runs.
  std::vector<std::string> bound = params;
  std::string value;
  soci::indicator ind = soci::i_ok;
  for (auto& p : bound) st.exchange(soci::use(p));
  st.exchange(soci::into(value, ind));
  st.alloc();
  st.prepare(text);
  st.define_and_bind();
  std::vector<std::string> values;
  // execute(true) has already fetched the first row, hence the test after the body.
  if (st.execute(true)) {
    do {
      values.push_back(ind == soci::i_ok ? value : std::string());
    } while (st.fetch());
  }
  return values;
}

// The formula a product's items carry under a factor ("" when none or only blanks).
std::string ProductFormula(soci::session& sql, const std::string& branch, const std::string& product,
                           const std::string& factor) {
  // Items of one product can carry different formulas; the lowest item code with a non-blank one
  // decides.
  const auto found = Strings(sql,
                             "SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = :f AND "
                             "CDPRODUTO = :p AND CDFATPRECO = :t AND DSFORMCALCPRECO IS NOT NULL "
                             "AND trim(DSFORMCALCPRECO) <> '' ORDER BY CDITFORPRECO LIMIT 1",
                             {branch, product, factor});
  return found.empty() ? std::string() : found.front();
}

}  // namespace

Variant RdmOpcioPrBase::GetComp() {
  return Success(Prepared("GetComp", {StringField("CDITFORPRECO", 3), StringField("NMITFORPRECO", 50)},
                          "SELECT CDITFORPRECO, NMITFORPRECO FROM ITFORPRECO ORDER BY CDITFORPRECO",
                          {}));
}

Variant RdmOpcioPrBase::GetVdComp(const std::string& code) {
  return Success(Prepared("GetVdComp", {StringField("CDITFORPRECO", 3), StringField("NMITFORPRECO", 50)},
                          "SELECT CDITFORPRECO, NMITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c",
                          {code}));
}

Variant RdmOpcioPrBase::GetPesqForm(const std::string& branch) {
  // DISTINCT folds the items of a product that share a formula into one row per factor. A product
  // whose items differ appears once for each formula.
  return Success(SelectPacket(
      *sql_,
      {StringField("CDARVPROD", 20), StringField("NMPRODUTO", 50), StringField("DSFORMCALCPRECO", 255),
       StringField("CDPRODUTO", 10), StringField("CDFATPRECO", 3)},
      "SELECT P.CDARVPROD, P.NMPRODUTO, F.DSFORMCALCPRECO, F.CDPRODUTO, F.CDFATPRECO "
      "FROM (SELECT DISTINCT CDPRODUTO, CDFATPRECO, DSFORMCALCPRECO FROM FORMPRECOPCIO "
      "WHERE CDFILIAL = :f AND DSFORMCALCPRECO IS NOT NULL AND trim(DSFORMCALCPRECO) <> '') F "
      "JOIN PRODUTO P ON P.CDPRODUTO = F.CDPRODUTO ORDER BY P.CDARVPROD, F.CDFATPRECO",
      branch));
}

// Changes a whole range of products in one of two ways: a non-empty formula_product copies that
// product's formula to existing items, otherwise one item with its percentage is updated or added.
// Either all products in the range are handled or, on a Failure, none are changed.
Variant RdmOpcioPrBase::CadastroAutomatico(const std::string& branch, const std::string& levels,
                                           const std::string& first, const std::string& last,
                                           const std::string& item, double percent,
                                           const std::string& formula_product,
                                           const std::string& factor,
                                           const std::string& formula_factor) {
  const std::string low = TreeCode(first);
  const std::string high = TreeCode(last);
  if (low.empty() || high.empty()) return Failure("Produto inicial e final devem ser informados.");
  // Codes compare as text, which for digits of equal length is number order; equal bounds select a
  // single code. A shorter upper bound sorts before longer codes that begin with it, so 1020
  // leaves out 1020001.
  if (low > high) return Failure("Produto inicial deve ser menor que o produto final.");

  WriteTransaction tx(*sql_);
  if (!Exists(*sql_, "SELECT 1 FROM FILIAL WHERE CDFILIAL = :c", branch)) {
    return Failure("Filial " + branch + " não cadastrada.");
  }
  if (!Exists(*sql_, "SELECT 1 FROM FATORPRECO WHERE CDFATPRECO = :c", factor)) {
    return Failure("Fator de Ajuste não cadastrado.");
  }
  // The codes are read into memory before anything is written, so no SELECT is open on the tables
  // while the loops change them. Products without a cost in the branch are left out.
  const std::vector<std::string> products =
      Strings(*sql_,
              "SELECT P.CDPRODUTO FROM PRODUTO P WHERE P.CDNVPRODUTO = :n AND P.CDARVPROD >= :a "
              "AND P.CDARVPROD <= :b AND EXISTS (SELECT 1 FROM CUSTOPRODUTO C "
              "WHERE C.CDFILIAL = :f AND C.CDPRODUTO = P.CDPRODUTO) ORDER BY P.CDARVPROD",
              {vcl::Trim(levels), low, high, branch});
  if (products.empty()) return Failure("Nenhum produto encontrado na faixa informada.");

  long long changed = 0;
  std::string product;
  if (!formula_product.empty()) {
    // Formula mode: the picked product's formula goes onto the items of every product of the
    // range under the screen's factor.
    const std::string source_factor = formula_factor.empty() ? factor : formula_factor;
    const std::string formula = ProductFormula(*sql_, branch, formula_product, source_factor);
    if (formula.empty()) {
      return Failure("Fórmula do produto " + formula_product + " não encontrada.");
    }
    std::string formula_bound = formula;
    // The statement is bound to the variable `product`, not to the loop variable, so the loop has
    // to copy a code into it before executing.
    soci::statement update =
        (sql_->prepare << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = :f "
                          "AND CDPRODUTO = :p AND CDFATPRECO = :t",
         soci::use(formula_bound), soci::use(branch), soci::use(product), soci::use(factor));
    for (const auto& code : products) {
      product = code;
      update.execute(true);
      // Counts products, not rows: one with three items adds 1. Products without items under the
      // factor are passed over, since the formula has no row to go to.
      if (update.get_affected_rows() > 0) ++changed;
    }
    if (changed == 0) {
      return Failure("Nenhum produto da faixa tem itens de composição neste fator de ajuste.");
    }
  } else {
    // Item mode: the item with its percentage for every product; an item already there gets
    // the new percentage, a new one carries the formula of the product's other items.
    if (!Exists(*sql_, "SELECT 1 FROM ITFORPRECO WHERE CDITFORPRECO = :c", item)) {
      return Failure("Item " + item + " não cadastrado.");
    }
    // Zero counts as not given; negative values pass.
    if (!std::isfinite(percent) || percent == 0) return Failure("Percentual deve ser informado.");
    long long seq = 0;  // numbered as the first insert needs one, so none is wasted
    std::string formula;
    soci::indicator formula_ind = soci::i_ok;
    double value = percent;
    // Tried first for a product; the number of affected rows then tells whether an insert is
    // needed, which saves a separate look-up.
    soci::statement update =
        (sql_->prepare << "UPDATE FORMPRECOPCIO SET VRPEFORMPREC = :v WHERE CDFILIAL = :f AND "
                          "CDPRODUTO = :p AND CDFATPRECO = :t AND CDITFORPRECO = :i",
         soci::use(value), soci::use(branch), soci::use(product), soci::use(factor),
         soci::use(item));
    soci::statement insert =
        (sql_->prepare << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, "
                          "CDITFORPRECO, VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
                          "VALUES (:f, :p, :t, :i, :v, :d, :s)",
         soci::use(branch), soci::use(product), soci::use(factor), soci::use(item),
         soci::use(value), soci::use(formula, formula_ind), soci::use(seq));
    std::string carried;
    soci::indicator carried_ind = soci::i_ok;
    // Runs for products that lack the item. The filter skips NULL and blank formulas, so a single
    // blank stored by an earlier run is not taken for a formula.
    soci::statement read_formula =
        (sql_->prepare << "SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = :f AND "
                          "CDPRODUTO = :p AND CDFATPRECO = :t AND DSFORMCALCPRECO IS NOT NULL "
                          "AND trim(DSFORMCALCPRECO) <> '' ORDER BY CDITFORPRECO LIMIT 1",
         soci::use(branch), soci::use(product), soci::use(factor),
         soci::into(carried, carried_ind));
    for (const auto& code : products) {
      product = code;
      update.execute(true);
      if (update.get_affected_rows() == 0) {
        // When no row is found, `carried` may still hold the formula of an earlier product, so its
        // content counts only together with this result.
        const bool has = read_formula.execute(true) && carried_ind == soci::i_ok;
        formula = has ? carried : " ";  // a first item gets a single blank, as on the screen
        // The counter is read once and then counted up locally: if the first insert gets 51, the
        // next two get 52 and 53. This holds because the write transaction keeps other sessions
        // from inserting meanwhile.
        seq = seq == 0 ? ItemWriter::NextSequence(*sql_) : seq + 1;
        insert.execute(true);
      }
      ++changed;
    }
    // The counter still stands at the first number drawn and is moved to the last one used. If
    // there was no insert, seq is 0 and the counter stays untouched.
    if (seq != 0) {
      *sql_ << "UPDATE SEQUENCIA SET NRULTIMO = max(NRULTIMO, :s) "
               "WHERE NMSEQUENCIA = 'FORMPRECOPCIO'",
          soci::use(seq);
    }
  }
  tx.Commit();
  spdlog::info("CadastroAutomatico by '{}': {} product(s) at {}/{}", operator_, changed, branch,
               factor);
  // In item mode this equals the number of products in the range, since updates and inserts both
  // count.
  return Success(Variant(changed));
}

Variant RdmOpcioPrBase::GetItemFormPreco(const std::string& branch, const std::string& product,
                                         const std::string& factor) {
  // Reads the same rows as GetItens but adds SGITFORPRECO, the abbreviation by which formulas name
  // an item.
  return Success(Prepared(
      "GetItemFormPreco",
      {StringField("CDFILIAL", 4), StringField("CDPRODUTO", 10), StringField("CDITFORPRECO", 3),
       StringField("NMITFORPRECO", 50), StringField("IDITFORPRECO", 1),
       StringField("SGITFORPRECO", 2), StringField("DSFORMCALCPRECO", 255),
       FloatField("VRPEFORMPREC")},
      "SELECT F.CDFILIAL, F.CDPRODUTO, F.CDITFORPRECO, I.NMITFORPRECO, I.IDITFORPRECO, "
      "I.SGITFORPRECO, F.DSFORMCALCPRECO, F.VRPEFORMPREC "
      "FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
      "WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p AND F.CDFATPRECO = :t ORDER BY F.CDITFORPRECO",
      {branch, product, factor}));
}

Variant RdmOpcioPrBase::SetUpdFormPreco(const std::string& branch, const std::string& product,
                                        const std::string& formula, const std::string& factor) {
  if (vcl::Utf8Length(formula) > 255) return Failure("Fórmula excede 255 caracteres.");
  WriteTransaction tx(*sql_);
  const std::vector<std::string> abbreviations =
      Strings(*sql_,
              "SELECT I.SGITFORPRECO FROM FORMPRECOPCIO F JOIN ITFORPRECO I "
              "ON I.CDITFORPRECO = F.CDITFORPRECO WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p "
              "AND F.CDFATPRECO = :t",
              {branch, product, factor});
  // The formula is stored on the item rows, so a product without items has no place to keep one.
  if (abbreviations.empty()) {
    return Failure("O produto " + product +
                   " não tem itens de composição nesta filial e fator de ajuste.");
  }
  // The editor checks the grammar; the server refuses what it could not evaluate later.
  std::map<std::string, double> items;
  // The values do not matter, because FormulaIsValid replaces them with 1; the names decide. With
  // MO and FR in the composition, "PC+MO" passes and "PC+IM" is refused.
  for (const auto& a : abbreviations) items[a] = 1;
  std::string why;
  // An empty formula is invalid too, so this method cannot be used to clear one.
  if (!FormulaIsValid(formula, items, &why)) {
    return Failure("Fórmula inválida: " + why + ".");
  }
  // Goes to the rows of this product, branch and factor alike, so after the commit they share one
  // formula.
  std::string bound = formula;
  *sql_ << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = :f AND "
           "CDPRODUTO = :p AND CDFATPRECO = :t",
      soci::use(bound), soci::use(branch), soci::use(product), soci::use(factor);
  tx.Commit();
  return Success(Variant(vcl::Null));
}

}  // namespace appserver
