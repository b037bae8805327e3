/*
 * Builds a tree-file record from its parts.
 */
#include "NodeRecord.h"

namespace core {

NodeRecord MakeNodeRecord(std::string_view name, std::string_view unitName, std::int32_t level,
                          std::int32_t savedPosition) {
    NodeRecord rec;
    // Text past 50 bytes, or 16 for the unit, is cut between whole characters.
    rec.Name.Assign(name);
    rec.UnitName.Assign(unitName);
    rec.Level = level;
    rec.SavedPosition = savedPosition;
    return rec;
}

}  // namespace core
