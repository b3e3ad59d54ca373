#pragma once
// A remote data module: the methods one connection may call, dispatched by name.

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "net/ServerTransport.h"
#include "platform/DataPacket.h"
#include "platform/Variant.h"

namespace appserver {

// The result envelope the client's result check unwraps.
vcl::Variant Success(vcl::Variant payload);
vcl::Variant Success(const vcl::TDataPacket& packet);
vcl::Variant Failure(const std::string& message, int code = 1);

// Argument readers: a value that does not convert raises CallError "args" naming the argument.
std::string ArgText(const vcl::VariantArray& args, std::size_t index);
int ArgInt(const vcl::VariantArray& args, std::size_t index);
double ArgDouble(const vcl::VariantArray& args, std::size_t index);  // Null and Empty give 0
vcl::TDateTime ArgDate(const vcl::VariantArray& args, std::size_t index);

class RemoteDataModule : public net::Session {
 public:
  using Handler = std::function<vcl::Variant(vcl::VariantArray& args)>;

  explicit RemoteDataModule(std::string name) : name_(std::move(name)) {}

  // Late-bound names are matched ignoring ASCII case, as automation dispatch does.
  vcl::Variant Call(const std::string& method, vcl::VariantArray& args) override;

  const std::string& Name() const { return name_; }

 protected:
  void Register(const std::string& method, std::size_t arity, Handler handler);

 private:
  struct Method {
    std::string name;
    std::size_t arity = 0;
    Handler handler;
  };
  std::string name_;
  std::map<std::string, Method> methods_;  // key: lower-case name
};

}  // namespace appserver
