#include "server/storage.h"

namespace scores {

std::unique_ptr<Storage> openStorage(const std::string& where) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return openPostgresStorage(where, 16);
    return openSqliteStorage(where);
}

std::string nameKey(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

std::string nameProblem(const std::string& name) {
    if (name.size() < 3 || name.size() > 16) return "a name has 3 to 16 characters";
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
                  c == '-';
        if (!ok) return "a name holds only letters, digits, spaces, _ and -";
    }
    if (name.front() == ' ' || name.back() == ' ') return "a name does not start or end with a space";
    return {};
}

}  // namespace scores
