#pragma once
// The receipt layout's document of 60 items, as the page sends it: a JSON
// text of about 7 KB, itself sent as a string inside the page message.

#include <string>

#include <nlohmann/json.hpp>

namespace bench {

// The receipt document of 60 items, as the page sends it.
inline const std::string& receiptDocument() {
  static const std::string document = [] {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 1; i <= 60; ++i) {
      items.push_back({{"quantity", i % 4 + 1},
                       {"description", "Item number " + std::to_string(i) + (i % 5 == 0 ? " with a longer name" : "")},
                       {"amount", i * 3 + (i % 100) / 100.0}});
    }
    return nlohmann::json{{"header", {{"company_name", "Vuva Shop"}, {"company_street", "1 Main Street"},
                                      {"company_country", "Austria"}, {"seller", "Till 3"}, {"date", "2024-05-06"},
                                      {"time", "10:30"}, {"alignment", "center"}, {"divider", true}}},
                          {"body", {{"product_list", items}, {"subtotal", "1234.50"}, {"tax", "123.45"},
                                    {"total", "1357.95"}, {"divider", true}}},
                          {"footer", {{"phone", "+43 1 234567"}, {"email", "shop@example.test"}, {"alignment", "center"},
                                      {"notice", {{"invert", true}, {"title", "Thank you"}, {"text", "Come again"}}}}},
                          {"transaction_id", "T-2024-000123"},
                          {"barcode", true},
                          {"barcode_type", "QR"},
                          {"barcode_cell_size", 5}}
        .dump();
  }();
  return document;
}

}  // namespace bench
