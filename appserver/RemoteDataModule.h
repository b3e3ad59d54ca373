#pragma once
// A remote data module: the methods one connection may call, dispatched by name.

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "contracts/ResultCodes.h"
#include "contracts/ServerMethods.h"
#include "net/ServerTransport.h"
#include "platform/DataPacket.h"
#include "platform/Variant.h"

namespace appserver {

// The result envelope the client's result check unwraps.
vcl::Variant Success(vcl::Variant payload);
vcl::Variant Success(const vcl::TDataPacket& packet);
vcl::Variant Failure(const std::string& message, int code = contracts::kResultRefused);

// Argument readers: a value that does not convert raises CallError "args" naming the argument.
std::string ArgText(const vcl::VariantArray& args, std::size_t index);
int ArgInt(const vcl::VariantArray& args, std::size_t index);
double ArgDouble(const vcl::VariantArray& args, std::size_t index);  // Null and Empty give 0
vcl::TDateTime ArgDate(const vcl::VariantArray& args, std::size_t index);
// A data packet; one that does not decode raises CallError "args": `expected`, then the reason.
vcl::TDataPacket ArgPacket(const vcl::Variant& value, const std::string& expected);

class RemoteDataModule : public net::Session {
 public:
  using Handler = std::function<vcl::Variant(vcl::VariantArray& args)>;

  // Late-bound names are matched ignoring ASCII case, as automation dispatch does.
  vcl::Variant Call(const std::string& method, vcl::VariantArray& args) override;

  const std::string& Name() const { return name_; }

 protected:
  // The handler of one method, named by its constant of contracts/ServerMethods.h.
  struct Served {
    const char* method;
    Handler handler;
  };

  // The module serves the methods of its list (contracts/ServerMethods.h), with their arities.
  RemoteDataModule(std::string name, std::span<const contracts::ServerMethod> methods);

  // The whole dispatch table, once: a handler for a method the list lacks, two for one method
  // or a listed method without one raise vcl::EInvalidOperation, so client and server cannot
  // drift apart unnoticed.
  void Serve(std::vector<Served> served);

 private:
  struct Method {
    std::string name;
    std::size_t arity = 0;
    Handler handler;
  };
  vcl::Variant call_retrying_conflicts(const Method& m, vcl::VariantArray& args);

  std::string name_;
  std::span<const contracts::ServerMethod> listed_;
  std::map<std::string, Method> methods_;  // key: lower-case name
};

}  // namespace appserver
