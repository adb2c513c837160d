#pragma once
// Whether two JSON values are one and the same: nlohmann's == takes 1 and
// 1.0 (and 0.0 and -0.0) as equal, this also compares the type of every
// number, the sign of every zero and the bits of every double. It walks
// with a stack of its own, so that deeply nested values compare too.
// Header-only, so that the fuzz targets, which link no test support, can use
// it.

#include <cstring>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tests {

inline bool sameJSON(const nlohmann::json& first, const nlohmann::json& second) {
  std::vector<std::pair<const nlohmann::json*, const nlohmann::json*>> pending{{&first, &second}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->type() != b->type()) return false;
    switch (a->type()) {
      case nlohmann::json::value_t::array: {
        const auto& x = a->get_ref<const nlohmann::json::array_t&>();
        const auto& y = b->get_ref<const nlohmann::json::array_t&>();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(&x[i], &y[i]);
        break;
      }
      case nlohmann::json::value_t::object: {
        const auto& x = a->get_ref<const nlohmann::json::object_t&>();
        const auto& y = b->get_ref<const nlohmann::json::object_t&>();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
          if (i->first != j->first) return false;
          pending.emplace_back(&i->second, &j->second);
        }
        break;
      }
      case nlohmann::json::value_t::number_float: {
        const double x = a->get<double>();
        const double y = b->get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
        break;
      }
      default:
        if (*a != *b) return false;
        break;
    }
  }
  return true;
}

}  // namespace tests
