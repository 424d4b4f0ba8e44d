#pragma once
// A validator of the part of JSON Schema (draft 2020-12) that docs/summary.schema.json uses:
// type, properties, required, additionalProperties (false), items, minItems, maxItems,
// minimum, maximum, pattern and local "$ref": "#/$defs/...". A keyword outside this set
// is reported as an error, so the schema cannot grow a rule that goes unchecked.

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace ruvak::schema_test {

class SchemaSubset {
 public:
  explicit SchemaSubset(nlohmann::json schema) : root_(std::move(schema)) {}

  // Every violation, each as "<path>: <what>"; empty when `instance` is valid.
  std::vector<std::string> Validate(const nlohmann::json& instance) const {
    std::vector<std::string> errors;
    Check(root_, instance, "$", errors);
    return errors;
  }

 private:
  static bool HasType(const nlohmann::json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    return false;
  }

  const nlohmann::json& Resolve(const std::string& ref, std::vector<std::string>& errors) const {
    static const nlohmann::json kEmpty = nlohmann::json::object();
    const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0 || !root_.contains("$defs") ||
        !root_["$defs"].contains(ref.substr(prefix.size()))) {
      errors.push_back("unresolvable $ref " + ref);
      return kEmpty;
    }
    return root_["$defs"][ref.substr(prefix.size())];
  }

  void Check(const nlohmann::json& schema, const nlohmann::json& value, const std::string& path,
             std::vector<std::string>& errors) const {
    static const std::set<std::string> kAnnotations = {"$schema", "$id", "title", "description",
                                                       "$defs"};
    for (const auto& [keyword, rule] : schema.items()) {
      if (kAnnotations.count(keyword) != 0) continue;
      if (keyword == "$ref") {
        Check(Resolve(rule.get<std::string>(), errors), value, path, errors);
      } else if (keyword == "type") {
        bool ok = false;
        if (rule.is_string()) ok = HasType(value, rule.get<std::string>());
        for (const auto& type : rule.is_array() ? rule : nlohmann::json::array()) {
          ok = ok || HasType(value, type.get<std::string>());
        }
        if (!ok) errors.push_back(path + ": not of type " + rule.dump());
      } else if (keyword == "required") {
        if (!value.is_object()) continue;
        for (const auto& name : rule) {
          if (!value.contains(name.get<std::string>())) {
            errors.push_back(path + ": missing " + name.get<std::string>());
          }
        }
      } else if (keyword == "properties") {
        if (!value.is_object()) continue;
        for (const auto& [name, sub] : rule.items()) {
          if (value.contains(name)) Check(sub, value[name], path + "." + name, errors);
        }
      } else if (keyword == "additionalProperties") {
        if (!value.is_object() || rule != false) continue;
        for (const auto& [name, ignored] : value.items()) {
          if (!schema.contains("properties") || !schema["properties"].contains(name)) {
            errors.push_back(path + ": unexpected property " + name);
          }
        }
      } else if (keyword == "items") {
        if (!value.is_array()) continue;
        for (size_t i = 0; i < value.size(); ++i) {
          Check(rule, value[i], path + "[" + std::to_string(i) + "]", errors);
        }
      } else if (keyword == "minItems" || keyword == "maxItems") {
        if (!value.is_array()) continue;
        const bool low = keyword == "minItems";
        if (low ? value.size() < rule.get<size_t>() : value.size() > rule.get<size_t>()) {
          errors.push_back(path + ": " + keyword + " " + rule.dump());
        }
      } else if (keyword == "minimum" || keyword == "maximum") {
        if (!value.is_number()) continue;
        const double x = value.get<double>(), bound = rule.get<double>();
        if (keyword == "minimum" ? x < bound : x > bound) {
          errors.push_back(path + ": " + value.dump() + " beyond " + keyword + " " + rule.dump());
        }
      } else if (keyword == "pattern") {
        if (!value.is_string()) continue;
        if (!std::regex_search(value.get<std::string>(), std::regex(rule.get<std::string>()))) {
          errors.push_back(path + ": " + value.dump() + " does not match " + rule.dump());
        }
      } else {
        errors.push_back(path + ": schema keyword " + keyword + " is not supported");
      }
    }
  }

  nlohmann::json root_;
};

}  // namespace ruvak::schema_test
