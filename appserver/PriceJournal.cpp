/*
 * Keeps the record of price runs, registrations and undos, and turns it into the packets shown to
 * users. An entry is written in two steps on the caller's session: OpenJournalEntry takes a number
 * and inserts the row, CloseJournalEntry later adds the end time and counts, and the commit is
 * left to the caller. A run's prices are read from packed blocks, one set per branch, whose old
 * prices match the run's price bases by position. An undone run is not marked itself: it is known
 * by another entry whose NRCALCESTORNADO names it.
 */
#include "appserver/PriceJournal.h"

#include <soci/soci.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/RowStatement.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "pricing/CodeList.h"
#include "pricing/PriceRounding.h"

namespace appserver {
namespace {

using vcl::TDataPacket;
using vcl::Variant;

// record_of reads these columns by position, 0 to 12, so both change together. The query using
// them must name the table C. The subselect finds the entry that undid this one and expects at
// most one.
constexpr const char* kEntryColumns =
    "C.NRCALCPRECO, C.IDCALCPRECO, C.CDFILIAL, C.CDFATPRECO, C.CDTIPOCUSTO, C.DSLISTAPRECOBASE, "
    "C.DTVALIPREBASE, C.CDOPERADOR, C.DTINICALC, C.QTPRODMARC, C.QTPRECOGRAV, C.QTPRODFALHA, "
    "(SELECT E.NRCALCPRECO FROM CALCPRECO E WHERE E.NRCALCESTORNADO = C.NRCALCPRECO)";

std::vector<std::string> split_bases(std::string_view list) {
  return pricing::SplitCodes(std::string(list), [](char c) { return c == ','; },
                             [](char) { return false; });
}

std::optional<std::string> text_or_none(const RowStatement& row, int column) {
  const auto text = row.TextOrNull(column);
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

JournalRecord record_of(const RowStatement& row) {
  JournalRecord r;
  r.number = row.Integer(0);
  // An empty kind counts as a run. Any other first character is cast as it stands, even one that
  // JournalKind does not name.
  r.kind = static_cast<JournalKind>(row.Text(1).empty() ? 'C' : row.Text(1)[0]);
  r.branch = text_or_none(row, 2);
  r.factor = std::string(row.Text(3));
  r.cost_type = std::string(row.Text(4));
  // The order of the list matters: base number b here belongs to old[b] in each price of the run's
  // blocks.
  r.price_bases = split_bases(row.Text(5));
  r.valid_from = std::string(row.Text(6));
  r.operator_code = std::string(row.Text(7));
  r.started = std::string(row.Text(8));
  r.marked = row.Integer(9);
  r.stored = row.Integer(10);
  r.failed = row.Integer(11);
  if (!row.IsNull(12)) r.undone_by = row.Integer(12);
  return r;
}

// The next journal number: above the counter and above every entry stored (a database restored
// from a copy of another may hold entries the counter never saw). Locks the counter's row until
// the transaction ends, so that no two servers hand out one number.
long long next_number(soci::session& sql) {
  sql << "UPDATE SEQUENCIA SET NRULTIMO = NRULTIMO + 1 WHERE NMSEQUENCIA = 'CALCPRECO'";
  long long counter = 0, stored = 0;
  sql << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'CALCPRECO'", soci::into(counter);
  sql << "SELECT coalesce(max(NRCALCPRECO), 0) FROM CALCPRECO", soci::into(stored);
  // With the counter raised to 8 and 12 the highest entry stored, the number is 13 and the counter
  // is moved up to it. With 7 the highest, the number is 8 and the counter already holds it.
  const long long number = std::max(counter, stored + 1);
  if (number != counter) {
    sql << "UPDATE SEQUENCIA SET NRULTIMO = :n WHERE NMSEQUENCIA = 'CALCPRECO'", soci::use(number);
  }
  return number;
}

Variant null_or(const std::optional<double>& value) {
  return value ? Variant(*value) : Variant(vcl::Null);
}

Variant time_value(std::string_view text) {
  // Empty text gives Null, but text that is not a date makes JournalTimeValue throw; date_value
  // below answers Null for both.
  return text.empty() ? Variant(vcl::Null) : Variant(JournalTimeValue(text));
}

Variant date_value(std::string_view iso) {
  int year = 0, month = 0, day = 0;
  // Exactly ten characters are accepted, so a date followed by a time also gives Null.
  if (iso.size() != 10 ||
      std::sscanf(std::string(iso).c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) {
    return Variant(vcl::Null);
  }
  return Variant(vcl::EncodeDate(year, month, day));
}

// The tree code and name by which rows show a product; the code and no name when unknown.
class ProductNames {
 public:
  explicit ProductNames(soci::session& sql)
      : names_(PrepareRowStatement(sql, "SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = ?1")) {}
  std::pair<Variant, Variant> Of(const std::string& product) {
    // Only the last product is remembered: asking for it again in a row costs no query, and an
    // unknown product is remembered too, with its Nulls.
    if (product != last_) {
      last_ = product;
      names_->Bind(1, last_);
      if (names_->Step()) {
        tree_ = Variant(std::string(names_->Text(0)));
        name_ = Variant(std::string(names_->Text(1)));
        // Ends the lookup after its single row, so that the next Bind and Step run the query
        // afresh instead of going on in this result.
        names_->Reset();
      } else {
        tree_ = Variant(vcl::Null);
        name_ = Variant(vcl::Null);
      }
    }
    return {tree_, name_};
  }

 private:
  std::unique_ptr<RowStatement> names_;
  std::string last_;
  Variant tree_, name_;
};

// A review row of the journal or of a simulation: new − old and its percentage of old, each to
// two places, Null where it cannot be told.
vcl::PacketRow review_row(const std::string& product, const std::pair<Variant, Variant>& names,
                          const std::string& base, std::optional<double> old,
                          std::optional<double> stored, std::string reason) {
  Variant change(vcl::Null), percent(vcl::Null);
  if (old && stored) {
    // The percentage is taken from the unrounded difference. From 8.00 to 10.00 the change is 2.00
    // and the percentage 25.00; from an old price of 0 the change is still given, but the
    // percentage stays Null because it would divide by zero.
    change = pricing::RoundHalfAwayFromZero(*stored - *old);
    if (*old != 0) percent = pricing::RoundHalfAwayFromZero((*stored - *old) / *old * 100.0);
  }
  return {Variant(product), names.first, names.second, Variant(base), null_or(old),
          null_or(stored), change, percent, Variant(std::move(reason))};
}

}  // namespace

std::string JournalTime(vcl::TDateTime when) {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(when, year, month, day);
  // The whole part of the value is the day and the rest the share of it gone by: 0.75 is 64800
  // seconds, written 18:00:00.
  const double fraction = when.value - std::floor(when.value);
  long long seconds = std::llround(fraction * 86400.0);
  // Rounding can reach a full day: 0.999999 gives 86399.9 seconds, rounded to 86400. The date is
  // already decoded, so the time is held at 23:59:59 rather than written as 24:00:00.
  if (seconds >= 86400) seconds = 86399;
  char text[64];
  // Fixed widths with leading zeros make these texts sort in the order of time.
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02lld:%02lld:%02lld", year, month, day,
                seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

vcl::TDateTime JournalTimeValue(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const int read = std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month,
                               &day, &hour, &minute, &second);
  // The three date parts are required, while a missing time reads as midnight.
  if (read < 3) throw vcl::EConvertError("Data do diário inválida: " + std::string(text));
  const vcl::TDateTime date = vcl::EncodeDate(year, month, day);
  return vcl::TDateTime{date.value + (hour * 3600 + minute * 60 + second) / 86400.0};
}

long long OpenJournalEntry(soci::session& sql, const JournalEntry& entry) {
  const long long number = next_number(sql);
  const auto insert = PrepareRowStatement(
      sql, "INSERT INTO CALCPRECO (NRCALCPRECO, IDCALCPRECO, CDFILIAL, CDFATPRECO, CDTIPOCUSTO, "
           "DSLISTAPRECOBASE, DTVALIPREBASE, CDOPERADOR, DTINICALC, NRCALCESTORNADO, DSCALCPRECO) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  // Texts stay bound until the step: each one named here.
  const std::string kind(1, static_cast<char>(entry.kind));
  const std::string bases = pricing::JoinCodes(entry.price_bases);
  const std::string started = JournalTime(entry.started.value_or(vcl::Now()));
  // Stores an empty text as NULL, so that "does not apply" has one form in the table. The operator
  // code is bound directly and keeps an empty text as it is.
  const auto text_or_null = [&](int index, const std::string& text) {
    if (text.empty()) {
      insert->BindNull(index);
    } else {
      insert->Bind(index, text);
    }
  };
  insert->BindInteger(1, number);
  insert->Bind(2, kind);
  if (entry.branch) {
    insert->Bind(3, *entry.branch);
  } else {
    insert->BindNull(3);
  }
  text_or_null(4, entry.factor);
  text_or_null(5, entry.cost_type);
  text_or_null(6, bases);
  text_or_null(7, entry.valid_from);
  insert->Bind(8, entry.operator_code);
  insert->Bind(9, started);
  if (entry.undoes) {
    insert->BindInteger(10, *entry.undoes);
  } else {
    insert->BindNull(10);
  }
  text_or_null(11, entry.description);
  // The insert is executed by this Step. It returns no row, so the result tells nothing; a failure
  // arrives as an exception.
  insert->Step();
  return number;
}

void CloseJournalEntry(soci::session& sql, long long number, long long marked, long long stored,
                       long long failed) {
  const std::string ended = JournalTime(vcl::Now());
  // A number without an entry updates no row and raises no error.
  sql << "UPDATE CALCPRECO SET DTFIMCALC = :e, QTPRODMARC = :m, QTPRECOGRAV = :s, QTPRODFALHA = :f "
         "WHERE NRCALCPRECO = :n",
      soci::use(ended), soci::use(marked), soci::use(stored), soci::use(failed), soci::use(number);
}

std::optional<JournalRecord> ReadJournalEntry(soci::session& sql, long long number) {
  const auto row = PrepareRowStatement(
      sql, (std::string("SELECT ") + kEntryColumns + " FROM CALCPRECO C WHERE C.NRCALCPRECO = ?1").c_str());
  row->BindInteger(1, number);
  if (!row->Step()) return std::nullopt;
  // The record copies every text, which it must do before Reset, because the row's views end
  // there.
  JournalRecord record = record_of(*row);
  row->Reset();
  return record;
}

void ForEachJournalPrice(soci::session& sql, long long number,
                         const std::function<void(std::string_view, const JournalPrice&)>& each) {
  const auto blocks = PrepareRowStatement(
      sql, "SELECT CDFILIAL, DSPRECOS FROM CALCPRECOBLOCO WHERE NRCALCPRECO = ?1 "
           "ORDER BY CDFILIAL, CDPRODUTOFIM");
  blocks->BindInteger(1, number);
  // One object is filled again for each price, so a callback must copy whatever it keeps after
  // returning.
  JournalPrice price;
  while (blocks->Step()) {
    const std::string branch(blocks->Text(0));
    JournalBlockReader reader(blocks->Blob(1));
    while (reader.Next(price)) each(branch, price);
  }
}

TDataPacket JournalEntriesPacket(soci::session& sql, int limit) {
  TDataPacket packet;
  // Fields, selected columns and row cells are matched by position alone, so a new column goes
  // into all three at the same place. NRCALCESTORNADO is the run this entry undid; NRCALCESTORNO
  // is the entry that undid this one.
  packet.Fields = {IntegerField("NRCALCPRECO"),      StringField("IDCALCPRECO", 1),
                   {"DTINICALC", vcl::TFieldType::Date, 0}, {"DTFIMCALC", vcl::TFieldType::Date, 0},
                   StringField("CDOPERADOR", 10),    StringField("CDFILIAL", 4),
                   StringField("CDFATPRECO", 3),     StringField("CDTIPOCUSTO", 2),
                   StringField("DSLISTAPRECOBASE", 255), {"DTVALIPREBASE", vcl::TFieldType::Date, 0},
                   IntegerField("QTPRODMARC"),       IntegerField("QTPRECOGRAV"),
                   IntegerField("QTPRODFALHA"),      IntegerField("NRCALCESTORNADO"),
                   IntegerField("NRCALCESTORNO"),    StringField("DSCALCPRECO", 255)};
  const auto rows = PrepareRowStatement(
      sql,
      "SELECT C.NRCALCPRECO, C.IDCALCPRECO, C.DTINICALC, C.DTFIMCALC, C.CDOPERADOR, C.CDFILIAL, "
      "C.CDFATPRECO, C.CDTIPOCUSTO, C.DSLISTAPRECOBASE, C.DTVALIPREBASE, C.QTPRODMARC, "
      "C.QTPRECOGRAV, C.QTPRODFALHA, C.NRCALCESTORNADO, (SELECT E.NRCALCPRECO FROM CALCPRECO E "
      "WHERE E.NRCALCESTORNADO = C.NRCALCPRECO), C.DSCALCPRECO FROM CALCPRECO C "
      "ORDER BY C.NRCALCPRECO DESC LIMIT ?1");
  rows->BindInteger(1, limit);
  // Keeps NULL apart from an empty text, which Text alone would not.
  const auto text = [&](int column) {
    const auto value = rows->TextOrNull(column);
    return value ? Variant(std::string(*value)) : Variant(vcl::Null);
  };
  const auto integer = [&](int column) {
    return rows->IsNull(column) ? Variant(vcl::Null) : Variant(rows->Integer(column));
  };
  while (rows->Step()) {
    packet.Rows.push_back({integer(0), text(1),
                           rows->IsNull(2) ? Variant(vcl::Null) : time_value(rows->Text(2)),
                           rows->IsNull(3) ? Variant(vcl::Null) : time_value(rows->Text(3)),
                           text(4), text(5), text(6), text(7), text(8),
                           rows->IsNull(9) ? Variant(vcl::Null) : date_value(rows->Text(9)),
                           integer(10), integer(11), integer(12), integer(13), integer(14),
                           text(15)});
  }
  return packet;
}

std::optional<TDataPacket> RunReviewPacket(soci::session& sql, long long number) {
  const std::optional<JournalRecord> run = ReadJournalEntry(sql, number);
  // The number of a registration or an undo also gives nullopt, though the entry exists.
  if (!run || run->kind != JournalKind::Run) return std::nullopt;
  TDataPacket packet;
  packet.Fields = {StringField("CDPRODUTO", 10),   StringField("CDARVPROD", 20),
                   StringField("NMPRODUTO", 50),   StringField("CDPRECOBASE", 2),
                   FloatField("VRPRECOATUAL"),     FloatField("VRPRECONOVO"),
                   FloatField("VRVARIACAO"),       FloatField("VRPERVARIACAO"),
                   StringField("IDERRO", 1)};
  ProductNames names(sql);
  // The products it could not price, by branch and product as the prices come.
  struct Failed {
    std::string branch, product, reason;
  };
  std::vector<Failed> failed;
  {
    const auto rows = PrepareRowStatement(
        sql, "SELECT CDFILIAL, CDPRODUTO, IDERRO FROM CALCPRECOFALHA WHERE NRCALCPRECO = ?1 "
             "ORDER BY CDFILIAL, CDPRODUTO");
    rows->BindInteger(1, number);
    while (rows->Step()) {
      failed.push_back({std::string(rows->Text(0)), std::string(rows->Text(1)), std::string(rows->Text(2))});
    }
  }
  // Moves only forward, as the failures are merged into the prices. With prices (01, A) and (01,
  // C) and failures (01, B) and (02, A), the call before C adds B and the last call adds (02, A).
  // Both queries must sort as std::string compares, byte by byte, or a failure would be shown out
  // of its place.
  std::size_t next_failed = 0;
  // The failed products that come before the price of `branch` and `product`, or all the rest.
  const auto add_failed = [&](const std::optional<std::pair<std::string_view, std::string_view>>& before) {
    for (; next_failed < failed.size(); ++next_failed) {
      const Failed& f = failed[next_failed];
      // A failure with the same branch and product as the price waits until that price has been
      // added.
      if (before && std::pair<std::string_view, std::string_view>(f.branch, f.product) >= *before) break;
      const auto shown = names.Of(f.product);
      // With neither price known, review_row leaves the change and percentage Null as well; the
      // reason is what the row tells.
      for (const std::string& base : run->price_bases) {
        packet.Rows.push_back(review_row(f.product, shown, base, std::nullopt, std::nullopt, f.reason));
      }
    }
  };
  ForEachJournalPrice(sql, number, [&](std::string_view branch, const JournalPrice& p) {
    add_failed(std::pair<std::string_view, std::string_view>(branch, p.product));
    const auto shown = names.Of(p.product);
    // A price stores one new value for all its bases but an old one for each. A base beyond the
    // old prices held gets no row.
    for (std::size_t b = 0; b < run->price_bases.size() && b < p.old.size(); ++b) {
      packet.Rows.push_back(review_row(p.product, shown, run->price_bases[b], p.old[b], p.price, ""));
    }
  });
  // Adds the failures after the last price, which is all of them when the run stored none.
  add_failed(std::nullopt);
  return packet;
}

// Gathers the runs still standing that priced the product, then uses them twice: merged with the
// price table for the prices, and alone for the cost history. Today's costs come from their own
// table and do not depend on any run.
PriceHistory ProductPriceHistory(soci::session& sql, const std::string& branch,
                                 const std::string& product) {
  // The standing runs that priced the product at the branch, oldest first, each with what it
  // stored for it.
  struct Found {
    JournalRecord run;
    JournalPrice price;
  };
  std::vector<Found> found;
  {
    const auto runs = PrepareRowStatement(
        sql, (std::string("SELECT ") + kEntryColumns +
              " FROM CALCPRECO C WHERE C.IDCALCPRECO = 'C' AND (C.CDFILIAL IS NULL OR C.CDFILIAL = ?1) "
              "AND NOT EXISTS (SELECT 1 FROM CALCPRECO E WHERE E.NRCALCESTORNADO = C.NRCALCPRECO) "
              "ORDER BY C.NRCALCPRECO")
                 .c_str());
    runs->Bind(1, branch);
    std::vector<JournalRecord> standing;
    while (runs->Step()) standing.push_back(record_of(*runs));
    // The one block of a run whose range may hold the product.
    const auto block = PrepareRowStatement(
        sql, "SELECT CDPRODUTOINI, DSPRECOS FROM CALCPRECOBLOCO WHERE NRCALCPRECO = ?1 AND "
             "CDFILIAL = ?2 AND CDPRODUTOFIM >= ?3 ORDER BY CDPRODUTOFIM LIMIT 1");
    // Branch and product are bound once for all the runs; only the run's number changes in the
    // loop, which relies on Reset keeping the bindings.
    block->Bind(2, branch);
    block->Bind(3, product);
    for (JournalRecord& run : standing) {
      block->BindInteger(1, run.number);
      if (!block->Step()) continue;
      // The query finds the first block ending at or after the product, but the product may fall
      // in a gap. With blocks 100 to 199 and 300 to 399, product 250 gets the second, which starts
      // after it, so there is nothing to unpack.
      if (block->Text(0) <= std::string_view(product)) {
        JournalBlockReader reader(block->Blob(1));
        JournalPrice price;
        while (reader.Next(price)) {
          if (price.product == product) {
            // Both can be moved from: the run is not looked at again in standing, and the break
            // comes before the reader would fill price once more.
            found.push_back({std::move(run), std::move(price)});
            break;
          }
          // The prices of a block are in product order, so a greater code means that the run did
          // not price this one.
          if (price.product > product) break;
        }
      }
      // The row found is not the end of the result. Without this the next Step would continue in
      // it instead of running the query for the next run.
      block->Reset();
    }
  }

  PriceHistory history;
  history.prices.Fields = {StringField("CDPRECOBASE", 2),  StringField("DSPRECOBASE", 30),
                           {"DTVALIPREBASE", vcl::TFieldType::Date, 0}, FloatField("VRITEPREBASE"),
                           StringField("CDOPERADOR", 10),  IntegerField("NRCALCPRECO"),
                           {"DTINICALC", vcl::TFieldType::Date, 0}, FloatField("VRPRECOANT")};
  {
    // Every price a standing run stored for the product, and every price of the table that no
    // standing run accounts for (written by another program, or over a run's since): two runs
    // of one validity date are two prices of the history, the later the one in force.
    struct Row {
      std::string base, date;
      int order = 0;  // within a date: the runs by their number, then what came after them
      vcl::PacketRow cells;
    };
    std::vector<Row> listed;
    std::map<std::string, std::string> base_names;
    {
      const auto names = PrepareRowStatement(sql, "SELECT CDPRECOBASE, DSPRECOBASE FROM PRECOBASE");
      while (names->Step()) base_names[std::string(names->Text(0))] = std::string(names->Text(1));
    }
    const auto name_of = [&](const std::string& base) {
      const auto at = base_names.find(base);
      return at == base_names.end() ? std::string() : at->second;
    };
    // found is oldest first, and so are the rows added here with place 0; the stable sort below
    // depends on that.
    for (const Found& f : found) {
      for (std::size_t b = 0; b < f.run.price_bases.size(); ++b) {
        const std::string& base = f.run.price_bases[b];
        // The price replaced is Null both when there was none and when the block holds no old
        // price for this base.
        const Variant replaced = b < f.price.old.size() ? null_or(f.price.old[b]) : Variant(vcl::Null);
        listed.push_back({base, f.run.valid_from, 0,
                          {Variant(base), Variant(name_of(base)), date_value(f.run.valid_from),
                           Variant(f.price.price), Variant(f.run.operator_code), Variant(f.run.number),
                           time_value(f.run.started), replaced}});
      }
    }
    const auto rows = PrepareRowStatement(
        sql, "SELECT CDPRECOBASE, DTVALIPREBASE, VRITEPREBASE, CDOPERADOR FROM ITEMPRECOBASE "
             "WHERE CDFILIAL = ?1 AND CDPRODUTO = ?2");
    rows->Bind(1, branch);
    rows->Bind(2, product);
    while (rows->Step()) {
      const std::string base(rows->Text(0));
      const std::string date(rows->Text(1));
      const double value = rows->Double(2);
      // The newest standing run of that date that priced it at that base accounts for it while
      // its price is still the one there.
      bool accounted = false, after_a_run = false;
      // Walks from the newest run back and stops at the first that fits. If runs 5 and 9 stored
      // 10.00 and 12.00 for one date and base, a table price of 12.00 is run 9's and adds nothing.
      // A table price of 10.00 adds a row of its own, since run 9 is the one compared, although
      // run 5 stored that value.
      for (auto f = found.rbegin(); f != found.rend(); ++f) {
        if (f->run.valid_from != date) continue;
        if (std::find(f->run.price_bases.begin(), f->run.price_bases.end(), base) ==
            f->run.price_bases.end()) {
          continue;
        }
        // Compared exactly, with no tolerance: any difference counts as a price written after the
        // run.
        accounted = f->price.price == value;
        after_a_run = true;
        break;
      }
      if (accounted) continue;
      // Place 1 puts the price after the runs of its date, as the one now in force. Place -1 is
      // for a price that has no standing run at that date and base. The Nulls for number, time and
      // replaced price show that it came from no run.
      listed.push_back({base, date, after_a_run ? 1 : -1,
                        {Variant(base), Variant(name_of(base)), date_value(date), Variant(value),
                         Variant(std::string(rows->Text(3))), Variant(vcl::Null), Variant(vcl::Null),
                         Variant(vcl::Null)}});
    }
    // Runs keep the order of their numbers within a date, so a stable sort by base, date and
    // place gives the history in the order its prices came.
    std::stable_sort(listed.begin(), listed.end(), [](const Row& x, const Row& y) {
      // The dates are texts of year, month and day, so comparing them as strings follows the
      // calendar.
      return std::tie(x.base, x.date, x.order) < std::tie(y.base, y.date, y.order);
    });
    for (Row& r : listed) history.prices.Rows.push_back(std::move(r.cells));
  }

  history.costs.Fields = {StringField("CDTIPOCUSTO", 2), StringField("NMTIPOCUSTO", 50),
                          FloatField("VRCUSTO")};
  {
    double costs[3] = {0, 0, 0};
    soci::indicator ind = soci::i_null;
    sql << "SELECT VRCUSTOATUAL, VRCUSTOMEDIO, VRCUSTANTPROD FROM CUSTOPRODUTO WHERE CDFILIAL = :f "
           "AND CDPRODUTO = :p",
        soci::use(branch), soci::use(product), soci::into(costs[0], ind), soci::into(costs[1]),
        soci::into(costs[2]);
    // Only the first cost has an indicator, and it speaks for all three: with no row, or with that
    // cost null, every cost is shown as Null and not as 0.
    const bool known = sql.got_data() && ind == soci::i_ok;
    const auto types = PrepareRowStatement(
        sql, "SELECT CDTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO WHERE CDTIPOCUSTO IN ('01', '02', '03') "
             "ORDER BY CDTIPOCUSTO");
    while (types->Step()) {
      const std::string code(types->Text(0));
      // The index follows the order of the columns selected above: 01 is VRCUSTOATUAL, 02
      // VRCUSTOMEDIO and 03 VRCUSTANTPROD. The last case takes any other code, so it holds only
      // while the query is limited to these three.
      const std::size_t at = code == "01" ? 0 : code == "02" ? 1 : 2;
      history.costs.Rows.push_back({Variant(code), Variant(std::string(types->Text(1))),
                                    known ? Variant(costs[at]) : Variant(vcl::Null)});
    }
  }

  history.cost_history.Fields = {IntegerField("NRCALCPRECO"), {"DTINICALC", vcl::TFieldType::Date, 0},
                                 {"DTVALIPREBASE", vcl::TFieldType::Date, 0},
                                 StringField("CDTIPOCUSTO", 2), FloatField("VRCUSTO")};
  for (const Found& f : found) {
    // A price whose block carries no cost adds no row, so this list may be shorter than the runs
    // shown in prices.
    if (!f.price.cost) continue;
    history.cost_history.Rows.push_back({Variant(f.run.number), time_value(f.run.started),
                                         date_value(f.run.valid_from), Variant(f.run.cost_type),
                                         Variant(*f.price.cost)});
  }
  return history;
}

}  // namespace appserver
