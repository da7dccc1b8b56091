#pragma once
// Reads and writes a test server's database directly: to set up a state the API reaches only
// through many steps, and to see what was really written.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "server_process.hpp"
#include "store/database.hpp"

namespace tavelo::testing {

class database_probe {
 public:
  explicit database_probe(const server_process& server);

  // The first column of the first row as a number, 0 when there is no row.
  std::int64_t integer(const std::string& sql, std::initializer_list<store::value> params = {});

 private:
  std::unique_ptr<store::database> db_;
};

}  // namespace tavelo::testing
