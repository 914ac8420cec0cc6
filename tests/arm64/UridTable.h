// URIDs for the small lilv hosts (LilvRender.cpp, bench/lv2): each URI gets the next number, for the map and unmap
// features a host passes.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& table = *static_cast<UridTable*> (handle);
        const auto found = table.ids.find (uri);
        if (found != table.ids.end())
            return found->second;
        table.uris.emplace_back (uri);
        return table.ids[uri] = (LV2_URID) (table.uris.size() - 1);
    }

    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& table = *static_cast<UridTable*> (handle);
        return urid < table.uris.size() ? table.uris[urid].c_str() : nullptr;
    }
};
