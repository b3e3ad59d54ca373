#include "appserver/RemoteDataModule.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <random>
#include <string_view>
#include <thread>

#include "appserver/ArgumentText.h"
#include "appserver/Database.h"

#include "platform/Exceptions.h"

namespace appserver {
namespace {

// ASCII only, with no trip through the locale: it runs on every call.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

const vcl::Variant& arg_at(const vcl::VariantArray& args, std::size_t index) {
  if (index >= args.size()) {
    throw net::CallError("args", "Argumento " + std::to_string(index + 1) + " ausente.");
  }
  return args[index];
}

}  // namespace

// Built in place: an initializer list would copy the payload, a packet of megabytes.
vcl::Variant Success(vcl::Variant payload) {
  vcl::VariantArray reply;
  reply.reserve(2);
  reply.emplace_back(0);
  reply.push_back(std::move(payload));
  return vcl::Variant(std::move(reply));
}

vcl::Variant Success(const vcl::TDataPacket& packet) {
  return Success(vcl::PacketToVariant(packet));
}

// Code 0 is what Success sends, so a failure needs a nonzero code.
vcl::Variant Failure(const std::string& message, int code) {
  return vcl::VarArrayOf({code, message});
}

std::string ArgText(const vcl::VariantArray& args, std::size_t index) {
  const vcl::Variant& value = arg_at(args, index);
  switch (value.Type()) {
    case vcl::VarType::Empty:
    case vcl::VarType::String:
    case vcl::VarType::Integer:
    case vcl::VarType::Double:
      return value.AsString();
    default:
      throw net::CallError("args", "Argumento " + std::to_string(index + 1) +
                                       " deveria ser texto, veio " + value.TypeName() + ".");
  }
}

int ArgInt(const vcl::VariantArray& args, std::size_t index) {
  const vcl::Variant& value = arg_at(args, index);
  try {
    if (value.Type() == vcl::VarType::Integer || value.Type() == vcl::VarType::Double ||
        value.Type() == vcl::VarType::String) {
      const auto number = value.AsInteger();
      if (number >= -2147483647 && number <= 2147483647) return static_cast<int>(number);
    }
  } catch (const vcl::EConvertError&) {
  }
  throw net::CallError("args", "Argumento " + std::to_string(index + 1) +
                                   " deveria ser um número inteiro.");
}

double ArgDouble(const vcl::VariantArray& args, std::size_t index) {
  const vcl::Variant& value = arg_at(args, index);
  if (vcl::VarIsClear(value)) return 0;
  try {
    if (value.Type() != vcl::VarType::Array && value.Type() != vcl::VarType::Bytes) {
      return value.AsDouble();
    }
  } catch (const vcl::EConvertError&) {
  }
  throw net::CallError("args", "Argumento " + std::to_string(index + 1) + " deveria ser um número.");
}

vcl::TDateTime ArgDate(const vcl::VariantArray& args, std::size_t index) {
  const vcl::Variant& value = arg_at(args, index);
  try {
    if (value.Type() == vcl::VarType::Date || value.Type() == vcl::VarType::Double ||
        value.Type() == vcl::VarType::Integer) {
      return value.AsDate();
    }
  } catch (const vcl::EConvertError&) {
  }
  throw net::CallError("args", "Argumento " + std::to_string(index + 1) + " deveria ser uma data.");
}

vcl::TDataPacket ArgPacket(const vcl::Variant& value, const std::string& expected) {
  try {
    return vcl::PacketFromVariant(value);
  } catch (const vcl::EDatabaseError& e) {
    // The packet's own texts (its field names) may be quoted in the reason.
    throw net::CallError("args", expected + ": " + VisibleText(e.what()));
  }
}

RemoteDataModule::RemoteDataModule(std::string name,
                                   std::span<const contracts::ServerMethod> methods)
    : name_(std::move(name)), listed_(methods) {}

void RemoteDataModule::Serve(std::vector<Served> served) {
  for (auto& s : served) {
    const auto listed = std::find_if(listed_.begin(), listed_.end(), [&](const auto& m) {
      return std::string_view(m.name) == s.method;
    });
    if (listed == listed_.end()) {
      throw vcl::EInvalidOperation("Método " + std::string(s.method) + " servido por " + name_ +
                                   " não está na lista do módulo.");
    }
    const auto [at, inserted] = methods_.try_emplace(
        lower_ascii(listed->name), Method{listed->name, listed->arity, std::move(s.handler)});
    if (!inserted) {
      throw vcl::EInvalidOperation("Método " + at->second.name + " servido duas vezes por " +
                                   name_ + ".");
    }
  }
  for (const auto& m : listed_) {
    if (!methods_.count(lower_ascii(m.name))) {
      throw vcl::EInvalidOperation("Método " + std::string(m.name) + " da lista de " + name_ +
                                   " não é servido.");
    }
  }
}

// A method whose write transaction lost a race with another writer runs again, as if it had
// come after it: nothing of the failed attempt was stored, and a handler writes its by-reference
// arguments only after its method returns, so the arguments are still those received. Waits a
// little longer each time, at random, so that the racers do not meet again. A busy office makes
// many writers race on one hot row (the sequence), so the limit is a time, as SQLite's busy wait
// is, not a count that a loaded machine exhausts.
vcl::Variant RemoteDataModule::call_retrying_conflicts(const Method& m, vcl::VariantArray& args) {
  constexpr auto kConflictBudget = std::chrono::seconds(30);
  // Taken on the first conflict only: a call that meets none pays for no clock or seed.
  std::optional<std::chrono::steady_clock::time_point> give_up;
  std::optional<std::minstd_rand> jitter;
  for (int attempt = 1;; ++attempt) {
    try {
      return m.handler(args);
    } catch (const std::exception& e) {
      if (!IsTransactionConflict(e)) throw;
      const auto now = std::chrono::steady_clock::now();
      if (!give_up) give_up = now + kConflictBudget;
      if (now >= *give_up) throw;
      if (!jitter) jitter.emplace(std::random_device{}());
      spdlog::debug("{}.{}: transaction conflict, running again ({})", name_, m.name, e.what());
      const int ceiling_us = 1000 << std::min(attempt, 7);
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int>(100, ceiling_us)(*jitter)));
    }
  }
}

vcl::Variant RemoteDataModule::Call(const std::string& method, vcl::VariantArray& args) {
  const auto found = methods_.find(lower_ascii(method));
  if (found == methods_.end()) {
    throw net::CallError("method", "Método " + VisibleText(method) + " não existe em " + name_ + ".");
  }
  const Method& m = found->second;
  if (args.size() != m.arity) {
    throw net::CallError("args", "Método " + m.name + " espera " + std::to_string(m.arity) +
                                     " argumento(s), recebeu " + std::to_string(args.size()) +
                                     ".");
  }
  try {
    return call_retrying_conflicts(m, args);
  } catch (const net::CallError&) {
    throw;
  } catch (const vcl::EConvertError& e) {
    // A conversion's reason quotes the text it could not convert.
    throw net::CallError("args", "Argumento inválido em " + m.name + ": " + VisibleText(e.what()));
  } catch (const std::exception& e) {
    // SQL and other unexpected failures: the detail stays in the log, the client gets the one
    // message that names no internals.
    spdlog::error("{}.{} failed: {}", name_, m.name, e.what());
    throw net::CallError("internal", "Erro interno no servidor de aplicação.");
  }
}

}  // namespace appserver
