// The JSON parser's events built into the document as it reads a world file
// (host/world_file_builder.cpp), refusing what JSON itself allows and a
// world file does not: a key given twice in one object, and nesting deeper
// than kMaxDepth. Linear in the text.
#pragma once

#include <string>
#include <vector>

#include "host/world_file_common.h"

namespace host::world_file {

// The deepest a world file nests lists and objects: no field nests half as
// deep (the ranges nest eight deep).
inline constexpr size_t kMaxDepth = 16;

// The handler InJson::sax_parse calls at each event: builds the document
// into `root`, throws a Refusal (with the path) at a key given twice or at
// nesting too deep, and keeps the parser's own error.
class Builder {
 public:
  explicit Builder(InJson& root) : root_(root) {}

  bool null() { return Value(nullptr); }
  bool boolean(bool b) { return Value(b); }
  bool number_integer(InJson::number_integer_t v) { return Value(v); }
  bool number_unsigned(InJson::number_unsigned_t v) { return Value(v); }
  bool number_float(InJson::number_float_t v, const std::string&) { return Value(v); }
  bool string(std::string& s) { return Value(std::move(s)); }
  bool binary(InJson::binary_t& b) { return Value(std::move(b)); }
  bool start_object(size_t) { return Open(InJson::object()); }
  bool start_array(size_t) { return Open(InJson::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& k);
  template <class Exception> bool parse_error(size_t, const std::string&, const Exception& e) {
    error_path_ = Path(true);
    error_ = e.what();
    error_id_ = e.id;
    return false;
  }

  // Where the parser stopped, what it said and the number of its error.
  const std::string& error_path() const { return error_path_; }
  const std::string& error() const { return error_; }
  int error_id() const { return error_id_; }

 private:
  struct Frame {
    InJson* at;
    std::set<std::string> keys;  // an object's keys so far
    std::string key;             // the key of its value being read
  };

  InJson* Place(InJson&& v);
  bool Value(InJson&& v) {
    Place(std::move(v));
    return true;
  }
  bool Open(InJson&& v);
  bool Close() {
    stack_.pop_back();
    return true;
  }
  // The dotted path of the value being read (`inside`: of the one not yet
  // placed in the innermost list), or of the innermost object or list.
  std::string Path(bool inside) const;

  InJson& root_;
  std::vector<Frame> stack_;
  std::string error_path_, error_;
  int error_id_ = 0;
};

}  // namespace host::world_file
