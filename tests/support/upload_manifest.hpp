#pragma once

// An upload manifest of video results as the steps write it: CR LF, a tab
// per level, the comma before every element but the first, the slash
// escaped.

#include <string>
#include <vector>

namespace test_support {

// "videos\/" + each name with the clazz, in order.
inline std::string video_manifest (const std::vector<std::string>& names, const int& clazz) {
    std::string ret = "{\r\n\t\"upload\":[";
    for (std::size_t i = 0; i < names.size (); i++) {
        ret += i == 0 ? "\r\n\t\t{" : "\r\n,\t\t{";
        ret += "\r\n\t\t\t\"file\":\"videos\\/" + names[i] + "\"";
        ret += "\r\n,\t\t\t\"clazz\":" + std::to_string (clazz);
        ret += "\r\n\t\t}";
    }
    return ret + "\r\n\t]\r\n}";
}

} // namespace test_support
