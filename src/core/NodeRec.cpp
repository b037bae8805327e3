/*
 * Builds a node record in one call, storing the level and index just as given.
 */
#include "NodeRec.h"

namespace core {

TNodeRec MakeNodeRec(std::string_view name, std::string_view unitName, std::int32_t level,
                     std::int32_t index) {
    TNodeRec rec;
    rec.Name.Assign(name);
    rec.UnitName.Assign(unitName);
    rec.Level = level;
    rec.Index = index;
    return rec;
}

}  // namespace core
