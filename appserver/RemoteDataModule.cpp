/*
 * Connects late-bound calls to C++ handlers and gives their results a common shape. A module
 * registers each handler under a name with a fixed argument count; Call finds it, checks the
 * count, runs it and turns stray exceptions into a CallError. Handlers read their arguments
 * through the Arg functions, which raise the same error type, and answer with a two-element array:
 * 0 and the payload, or an error code and a message. Handlers must be registered before Call can
 * find them.
 */
#include "appserver/RemoteDataModule.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "platform/Exceptions.h"

namespace appserver {
namespace {

// The unsigned char parameter matters: passing a negative char, as bytes of accented UTF-8 text
// can be, to std::tolower is undefined.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Indexes count from 0, but messages count from 1, so index 0 is reported as argument 1.
const vcl::Variant& Arg(const vcl::VariantArray& args, std::size_t index) {
  if (index >= args.size()) {
    throw net::CallError("args", "Argumento " + std::to_string(index + 1) + " ausente.");
  }
  return args[index];
}

}  // namespace

vcl::Variant Success(vcl::Variant payload) { return vcl::VarArrayOf({0, std::move(payload)}); }

vcl::Variant Success(const vcl::TDataPacket& packet) {
  return Success(vcl::PacketToVariant(packet));
}

// Code 0 is what Success sends, so a failure needs a nonzero code.
vcl::Variant Failure(const std::string& message, int code) {
  return vcl::VarArrayOf({code, message});
}

std::string ArgText(const vcl::VariantArray& args, std::size_t index) {
  const vcl::Variant& value = Arg(args, index);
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
  const vcl::Variant& value = Arg(args, index);
  try {
    if (value.Type() == vcl::VarType::Integer || value.Type() == vcl::VarType::Double ||
        value.Type() == vcl::VarType::String) {
      // The range is tested before narrowing to int. A number outside it falls through to the same
      // error as text that does not convert.
      const auto number = value.AsInteger();
      if (number >= -2147483647 && number <= 2147483647) return static_cast<int>(number);
    }
  } catch (const vcl::EConvertError&) {
  }
  throw net::CallError("args", "Argumento " + std::to_string(index + 1) +
                                   " deveria ser um número inteiro.");
}

double ArgDouble(const vcl::VariantArray& args, std::size_t index) {
  const vcl::Variant& value = Arg(args, index);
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
  const vcl::Variant& value = Arg(args, index);
  try {
    // Text is refused even when it looks like a date; numbers are accepted and converted by
    // AsDate.
    if (value.Type() == vcl::VarType::Date || value.Type() == vcl::VarType::Double ||
        value.Type() == vcl::VarType::Integer) {
      return value.AsDate();
    }
  } catch (const vcl::EConvertError&) {
  }
  throw net::CallError("args", "Argumento " + std::to_string(index + 1) + " deveria ser uma data.");
}

void RemoteDataModule::Register(const std::string& method, std::size_t arity, Handler handler) {
  // Names differing just in case share one key, so the later registration replaces the earlier.
  // The original spelling is kept for messages.
  methods_[Lower(method)] = Method{method, arity, std::move(handler)};
}

vcl::Variant RemoteDataModule::Call(const std::string& method, vcl::VariantArray& args) {
  const auto found = methods_.find(Lower(method));
  if (found == methods_.end()) {
    throw net::CallError("method", "Método " + method + " não existe em " + name_ + ".");
  }
  const Method& m = found->second;
  if (args.size() != m.arity) {
    throw net::CallError("args", "Método " + m.name + " espera " + std::to_string(m.arity) +
                                     " argumento(s), recebeu " + std::to_string(args.size()) +
                                     ".");
  }
  try {
    // The handler gets the caller's own array, so values it writes there are visible after the
    // call.
    return m.handler(args);
  } catch (const net::CallError&) {
    // Caught ahead of the broader handlers, so the error kind chosen by a handler reaches the
    // caller unchanged.
    throw;
  } catch (const vcl::EConvertError& e) {
    throw net::CallError("args", "Argumento inválido em " + m.name + ": " + e.what());
  } catch (const std::exception& e) {
    // SQL and other unexpected failures: the detail stays in the log.
    spdlog::error("{}.{} failed: {}", name_, m.name, e.what());
    throw net::CallError("internal", "Falha interna do servidor ao executar " + m.name + ".");
  }
}

}  // namespace appserver
