// The composition item grid's change packet applied to FORMPRECOPCIO, change by change.

#include "appserver/ItemChanges.h"

#include <soci/soci.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appserver/ArgumentText.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "pricing/CompositionRules.h"
#include "pricing/FormulaRules.h"

namespace appserver {
namespace {

using vcl::Variant;
using vcl::VariantArray;

// The answer to a change whose row someone else changed or removed since it was read.
constexpr const char* kMsgConflict =
    "O registro foi alterado por outro usuário. Atualize e tente novamente.";

struct ItemValues {
  Variant filial, produto, item, percent, formula, seq, fator;
};

Variant value_at(const VariantArray& values, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return {};
  return values[static_cast<std::size_t>(index)];
}

ItemValues extract(const VariantArray& values, const ItemChanges::Columns& c) {
  return {value_at(values, c.filial),  value_at(values, c.produto), value_at(values, c.item),
          value_at(values, c.percent), value_at(values, c.formula), value_at(values, c.seq),
          value_at(values, c.fator)};
}

// A modified row may carry only the fields that changed; the rest keep their original values.
ItemValues merge(const ItemValues& original, const ItemValues& current) {
  const auto pick = [](const Variant& now, const Variant& before) {
    return now.IsEmpty() ? before : now;
  };
  return {pick(current.filial, original.filial),   pick(current.produto, original.produto),
          pick(current.item, original.item),       pick(current.percent, original.percent),
          pick(current.formula, original.formula), pick(current.seq, original.seq),
          pick(current.fator, original.fator)};
}

// A change refused for a business rule: thrown by the checks below, returned by Apply.
using RowError = ItemChangeRefusal;

RowError conflict() { return RowError{kMsgConflict, contracts::kResultConflict}; }

// "Item 004": how a refusal names the item it is about, as the client sent its code.
std::string item_named(const std::string& code) { return "Item " + VisibleText(code); }

std::string item_label(const Variant& item) {
  const std::string code = vcl::VarIsClear(item) ? std::string() : vcl::VarToStr(item);
  return code.empty() ? "Item sem código" : item_named(code);
}

std::string text_value(const Variant& value, const char* label, std::size_t size,
                      const std::string& item, bool required) {
  if (vcl::VarIsClear(value)) {
    if (required) throw RowError{item + ": " + label + " deve ser informado(a)."};
    return {};
  }
  if (value.Type() != vcl::VarType::String) {
    throw RowError{item + ": " + label + " deve ser texto."};
  }
  std::string text = value.AsString();
  if (required && text.empty()) throw RowError{item + ": " + label + " deve ser informado(a)."};
  if (vcl::Utf8Length(text) > size) {
    throw RowError{item + ": " + label + " excede " + std::to_string(size) + " caracteres."};
  }
  return text;
}

struct ItemRecord {
  std::string filial, produto, item, fator;
  double percent = 0;
  std::optional<std::string> formula;  // nullopt stores NULL
  std::optional<long long> seq;        // nullopt: numbered by the server
};

ItemRecord to_record(const ItemValues& v) {
  const std::string label = item_label(v.item);
  ItemRecord r;
  r.item = text_value(v.item, "código do item", 3, label, true);
  r.filial = text_value(v.filial, "filial", 4, label, true);
  r.produto = text_value(v.produto, "produto", 10, label, true);
  r.fator = text_value(v.fator, "fator de ajuste", 3, label, true);
  if (vcl::VarIsClear(v.percent)) throw RowError{label + ": percentual deve ser informado."};
  try {
    r.percent = v.percent.AsDouble();
  } catch (const vcl::EConvertError&) {
    throw RowError{label + ": percentual inválido."};
  }
  if (!std::isfinite(r.percent)) throw RowError{label + ": percentual inválido."};
  if (!vcl::VarIsClear(v.formula)) r.formula = text_value(v.formula, "fórmula", 255, label, false);
  if (!vcl::VarIsClear(v.seq) && !(v.seq.Type() == vcl::VarType::String && v.seq.AsString().empty())) {
    double seq = 0;
    try {
      seq = v.seq.AsDouble();
    } catch (const vcl::EConvertError&) {
      throw RowError{label + ": sequência inválida."};
    }
    if (!std::isfinite(seq) || seq < 1 || seq > 9e15 || std::floor(seq) != seq) {
      throw RowError{label + ": sequência inválida."};
    }
    r.seq = static_cast<long long>(seq);
  }
  return r;
}

// Branch, product, factor and item of one composition row, bound in this order to :f :p :t :i.
constexpr const char* kItemKey =
    "CDFILIAL = :f AND CDPRODUTO = :p AND CDFATPRECO = :t AND CDITFORPRECO = :i";

class ItemWriter {
 public:
  explicit ItemWriter(soci::session& sql) : sql_(sql) {}

  void Insert(const ItemValues& current) {
    ItemRecord r = to_record(current);
    const bool discount = check_references(r);
    if (key_exists(r)) throw already_in_composition(r);
    check_percentage(r, discount);
    if (!r.seq) r.seq = NextSequence(sql_);
    check_sequence_free(r, std::nullopt);
    soci::indicator formula_ind = r.formula ? soci::i_ok : soci::i_null;
    const std::string formula = r.formula.value_or(std::string());
    const long long seq = *r.seq;
    sql_ << kInsertItem, soci::use(r.filial), soci::use(r.produto), soci::use(r.fator),
        soci::use(r.item), soci::use(r.percent), soci::use(formula, formula_ind), soci::use(seq);
    // A number sent by the client must never be handed out again.
    KeepSequenceAhead(sql_, seq);
    if (FormulaIsSet(formula)) written_.push_back(r);
    if (discount) discounts_.push_back(r);
  }

  void Update(const ItemValues& original, const ItemValues& current) {
    const ItemRecord before = check_unchanged(original);
    ItemRecord r = to_record(merge(original, current));
    const bool discount = check_references(r);
    const bool key_changed = r.filial != before.filial || r.produto != before.produto ||
                             r.fator != before.fator || r.item != before.item;
    if (key_changed && key_exists(r)) throw already_in_composition(r);
    check_percentage(r, discount);
    if (!r.seq) r.seq = before.seq;
    check_sequence_free(r, before.seq);
    soci::indicator formula_ind = r.formula ? soci::i_ok : soci::i_null;
    const std::string formula = r.formula.value_or(std::string());
    const long long seq = *r.seq;
    sql_ << "UPDATE FORMPRECOPCIO SET CDFILIAL = :f, CDPRODUTO = :p, CDFATPRECO = :t, "
            "CDITFORPRECO = :i, VRPEFORMPREC = :v, DSFORMCALCPRECO = :d, NRSEQFORMPRECOPCIO = :s "
            "WHERE CDFILIAL = :of AND CDPRODUTO = :op AND CDFATPRECO = :ot AND CDITFORPRECO = :oi",
        soci::use(r.filial), soci::use(r.produto), soci::use(r.fator), soci::use(r.item),
        soci::use(r.percent), soci::use(formula, formula_ind), soci::use(seq),
        soci::use(before.filial), soci::use(before.produto), soci::use(before.fator),
        soci::use(before.item);
    KeepSequenceAhead(sql_, seq);
    // An edit that keeps the text (a new percentage, or a new code) writes no formula.
    if (FormulaIsSet(formula) && formula != before.formula.value_or(std::string())) {
      written_.push_back(r);
    }
    if (discount) discounts_.push_back(r);
  }

  void Delete(const ItemValues& original) {
    const ItemRecord before = check_unchanged(original);
    sql_ << std::string("DELETE FROM FORMPRECOPCIO WHERE ") + kItemKey, soci::use(before.filial),
        soci::use(before.produto), soci::use(before.fator), soci::use(before.item);
    // The formula may name the deleted item: the remaining items lose it, as the screen warns.
    const std::string none;
    soci::indicator null_ind = soci::i_null;
    sql_ << kSetFormula, soci::use(none, null_ind), soci::use(before.filial),
        soci::use(before.produto), soci::use(before.fator);
  }

  // The total of discount percentages of each product a discount item was written to, as the
  // packet left it, keeps the bound the screen checks before it posts such an item: the stored
  // total of the product's other discount items plus the item's. A product is named by the last
  // of its discount items the packet wrote that is still there.
  void CheckDiscountTotals() {
    const std::string discount_kind(pricing::kDiscountItemKind);
    std::set<std::pair<std::string, std::string>> checked;  // branch, product
    for (auto w = discounts_.rbegin(); w != discounts_.rend(); ++w) {
      if (!checked.emplace(w->filial, w->produto).second) continue;
      double percent = 0;
      sql_ << std::string("SELECT VRPEFORMPREC FROM FORMPRECOPCIO WHERE ") + kItemKey,
          soci::use(w->filial), soci::use(w->produto), soci::use(w->fator), soci::use(w->item),
          soci::into(percent);
      if (!sql_.got_data()) {
        checked.erase({w->filial, w->produto});  // removed or moved by a later change
        continue;
      }
      double others = 0;
      sql_ << "SELECT coalesce(sum(F.VRPEFORMPREC), 0) FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON "
              "I.CDITFORPRECO = F.CDITFORPRECO WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p AND "
              "I.IDITFORPRECO = :k AND NOT (F.CDFATPRECO = :t AND F.CDITFORPRECO = :i)",
          soci::use(w->filial), soci::use(w->produto), soci::use(discount_kind),
          soci::use(w->fator), soci::use(w->item), soci::into(others);
      if (!pricing::IsValidDiscountTotal(others + percent)) {
        throw RowError{item_named(w->item) +
                       ": total do percentual de desconto deve estar entre 1% e 100%"};
      }
    }
  }

  // Every formula the packet wrote must be one the price run can read for its composition as the
  // packet left it, so that no run, nor a registration that copies it, meets a text it cannot
  // read. It need not name "PC" and every item: an item the screen inserts carries the formula
  // its product has, which does not name it yet, and the screen's first item carries a blank.
  void CheckWrittenFormulas() {
    for (const ItemRecord& w : written_) {
      std::string formula;
      soci::indicator formula_ind = soci::i_null;
      sql_ << std::string("SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE ") + kItemKey,
          soci::use(w.filial), soci::use(w.produto), soci::use(w.fator), soci::use(w.item),
          soci::into(formula, formula_ind);
      // A later change of the packet removed the row or cleared its formula.
      if (!sql_.got_data() || formula_ind != soci::i_ok || !FormulaIsSet(formula)) continue;
      const std::vector<std::string> abbreviations =
          SelectTexts(sql_, std::string("SELECT I.SGITFORPRECO") + kCompositionItems +
                                " ORDER BY F.CDITFORPRECO",
                      {w.filial, w.produto, w.fator});
      if (const auto fault = FormulaRefusal(formula, abbreviations, false)) {
        throw RowError{item_named(w.item) + ", fórmula \"" + VisibleText(formula) +
                       "\": " + pricing::FormulaFaultText(*fault)};
      }
    }
  }

 private:
  static RowError already_in_composition(const ItemRecord& r) {
    return RowError{item_named(r.item) + " já cadastrado para o produto " +
                    VisibleText(r.produto) + " nesta filial e fator de ajuste."};
  }

  // The stored row must still hold the values the client read; otherwise someone else changed
  // or removed it since, and writing over it would lose that change.
  ItemRecord check_unchanged(const ItemValues& original) {
    ItemRecord o;
    try {
      o = to_record(original);
    } catch (const RowError&) {
      throw conflict();
    }
    double percent = 0;
    std::string formula;
    soci::indicator formula_ind = soci::i_null;
    long long seq = 0;
    sql_ << std::string("SELECT VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO FROM "
                        "FORMPRECOPCIO WHERE ") +
                kItemKey,
        soci::use(o.filial), soci::use(o.produto), soci::use(o.fator), soci::use(o.item),
        soci::into(percent), soci::into(formula, formula_ind), soci::into(seq);
    if (!sql_.got_data()) throw conflict();
    const std::string stored_formula = formula_ind == soci::i_ok ? formula : std::string();
    const bool same = percent == o.percent && stored_formula == o.formula.value_or(std::string()) &&
                      (!o.seq || *o.seq == seq);
    if (!same) throw conflict();
    o.seq = seq;
    return o;
  }

  // Whether the item is a discount item, once the row's references are known.
  bool check_references(const ItemRecord& r) {
    std::string kind;
    sql_ << "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :i", soci::use(r.item),
        soci::into(kind);
    if (!sql_.got_data()) throw RowError{item_named(r.item) + " não cadastrado."};
    if (!IsRegistered(sql_, Registered::Branch, r.filial)) {
      throw RowError{item_named(r.item) + ": filial " + VisibleText(r.filial) + " não cadastrada."};
    }
    if (!IsRegistered(sql_, Registered::Product, r.produto)) {
      throw RowError{item_named(r.item) + ": produto " + VisibleText(r.produto) +
                     " não cadastrado."};
    }
    if (!IsRegistered(sql_, Registered::Factor, r.fator)) {
      throw RowError{item_named(r.item) + ": fator de ajuste " + VisibleText(r.fator) +
                     " não cadastrado."};
    }
    return pricing::IsDiscountItem(kind);
  }

  // The item's own percentage, as the screen checks it before it posts the item; a discount
  // item's total is checked once the whole packet is applied.
  static void check_percentage(const ItemRecord& r, bool discount) {
    if (!pricing::IsValidItemPercentage(r.percent, discount)) {
      throw RowError{item_named(r.item) + ": percentual deve estar entre 1% e 100%."};
    }
  }

  bool key_exists(const ItemRecord& r) {
    int one = 0;
    sql_ << std::string("SELECT 1 FROM FORMPRECOPCIO WHERE ") + kItemKey, soci::use(r.filial),
        soci::use(r.produto), soci::use(r.fator), soci::use(r.item), soci::into(one);
    return sql_.got_data();
  }

  void check_sequence_free(const ItemRecord& r, std::optional<long long> own) {
    if (own && *own == *r.seq) return;
    int one = 0;
    const long long seq = *r.seq;
    sql_ << "SELECT 1 FROM FORMPRECOPCIO WHERE NRSEQFORMPRECOPCIO = :s", soci::use(seq),
        soci::into(one);
    if (sql_.got_data()) {
      throw RowError{item_named(r.item) + ": sequência " + std::to_string(seq) + " já utilizada."};
    }
  }

  soci::session& sql_;
  std::vector<ItemRecord> written_;    // rows whose formula the packet wrote, in its order
  std::vector<ItemRecord> discounts_;  // discount items the packet wrote, in its order
};

}  // namespace

ItemChanges::ItemChanges(const vcl::TDataPacket& delta) : delta_(delta) {
  columns_.filial = delta.FieldIndex("CDFILIAL");
  columns_.produto = delta.FieldIndex("CDPRODUTO");
  columns_.item = delta.FieldIndex("CDITFORPRECO");
  columns_.percent = delta.FieldIndex("VRPEFORMPREC");
  columns_.formula = delta.FieldIndex("DSFORMCALCPRECO");
  columns_.seq = delta.FieldIndex("NRSEQFORMPRECOPCIO");
  columns_.fator = delta.FieldIndex("CDFATPRECO");
}

std::optional<std::string> ItemChanges::MissingField() const {
  const std::pair<int, const char*> required[] = {{columns_.filial, "CDFILIAL"},
                                                  {columns_.produto, "CDPRODUTO"},
                                                  {columns_.item, "CDITFORPRECO"},
                                                  {columns_.percent, "VRPEFORMPREC"},
                                                  {columns_.fator, "CDFATPRECO"}};
  for (const auto& [index, name] : required) {
    if (index < 0) return name;
  }
  return std::nullopt;
}

std::optional<ItemChangeRefusal> ItemChanges::Apply(soci::session& sql) const {
  ItemWriter writer(sql);
  try {
    for (const auto& change : delta_.Changes) {
      switch (change.Kind) {
        case vcl::TUpdateKind::Inserted:
          writer.Insert(extract(change.Current, columns_));
          break;
        case vcl::TUpdateKind::Modified:
          writer.Update(extract(change.Original, columns_), extract(change.Current, columns_));
          break;
        case vcl::TUpdateKind::Deleted:
          writer.Delete(extract(change.Original, columns_));
          break;
      }
    }
    writer.CheckDiscountTotals();
    writer.CheckWrittenFormulas();
  } catch (const ItemChangeRefusal& refusal) {
    return refusal;
  }
  return std::nullopt;
}

}  // namespace appserver
