// Splitting a typed answer into the items a prompted question asks for.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

enum class ItemKind { Text, Int16, Single, Double };
struct AskValue {
    std::string text;
    double number = 0;
};

// Splits an answer into the items asked for; false when it does not fit
// (wrong count, a malformed number, a number beyond its kind's range).
bool split_answer(std::string_view line, const ItemKind* kinds, size_t count,
                  std::vector<AskValue>& out);

}  // namespace zorp
