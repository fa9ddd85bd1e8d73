// list-ports: the serial devices of this host. Nothing is opened or pinged.
#include "Commands.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace velaecr_cli {
namespace {

const char* const kDevicePrefixes[] = {"ttyUSB", "ttyACM", "ttyS", "ttyAMA", "rfcomm"};

// A name counts when one of the prefixes is followed by one or more digits and nothing else:
// "ttyUSB0" and "ttyS12" count, while "ttyS" and "ttyUSB0.1" do not.
bool isSerialName(const std::string& name) {
    for (const char* prefix : kDevicePrefixes) {
        std::string p = prefix;
        if (name.compare(0, p.size(), p) == 0 && name.size() > p.size() &&
            name.find_first_not_of("0123456789", p.size()) == std::string::npos)
            return true;
    }
    return false;
}

// Returns the sorted names of a directory, without entries starting with a dot; a directory that
// cannot be opened gives an empty list.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int listPortsCommand(const Options& options) {
    if (options.words.size() != 1) {
        usageError("list-ports takes no arguments");
        return kExitUsage;
    }
    std::vector<std::pair<std::string, std::string>> ports; // stable name, device
    // By-id links come first, each with the device realpath resolves it to, or empty when that
    // fails. The /dev scan then adds every matching device, so a device with a by-id link shows
    // twice.
    for (const std::string& name : entries("/dev/serial/by-id")) {
        std::string link = "/dev/serial/by-id/" + name;
        char target[PATH_MAX];
        ports.emplace_back(link, realpath(link.c_str(), target) != nullptr ? target : "");
    }
    for (const std::string& name : entries("/dev"))
        if (isSerialName(name))
            ports.emplace_back("", "/dev/" + name);
    // --quiet still scans, then prints nothing.
    if (options.quiet)
        return kExitOk;
    // by_id is null for the entries from the /dev scan.
    if (options.json) {
        std::printf("{\"command\":\"list-ports\",\"ports\":[");
        for (std::size_t i = 0; i < ports.size(); ++i)
            std::printf("%s{\"device\":%s,\"by_id\":%s}", i == 0 ? "" : ",",
                        jsonString(ports[i].second).c_str(),
                        ports[i].first.empty() ? "null" : jsonString(ports[i].first).c_str());
        std::printf("]}\n");
        return kExitOk;
    }
    for (const auto& port : ports)
        std::printf("%s%s%s\n", port.second.c_str(), port.first.empty() ? "" : "  ",
                    port.first.c_str());
    return kExitOk;
}

} // namespace velaecr_cli
