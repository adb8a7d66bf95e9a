/*
 * Picks the storage backend from the address prefix and folds names for comparison.
 */
#include "server/storage.h"

namespace scores {

std::unique_ptr<Storage> openStorage(const std::string& where) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return openPostgresStorage(where, 16);
    return openSqliteStorage(where);
}

std::string nameKey(const std::string& name) {
    std::string k = name;
    // Only ASCII letters are folded, so "ANN" becomes "ann" while UTF-8 bytes stay as they are.
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

}  // namespace scores
