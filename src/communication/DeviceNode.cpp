#include "communication/DeviceNode.h"

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace Communication {
namespace {

const int kMaxLinkHops = 40;

// Joins a link's target to the directory that holds the link.
std::string joinTarget(const std::string& link, const std::string& target) {
    if (!target.empty() && target[0] == '/')
        return target;
    std::string::size_type slash = link.rfind('/');
    std::string directory = slash == std::string::npos ? "." : link.substr(0, slash + 1);
    return directory + target;
}

// Removes "." and empty components and applies ".." to the component before.
std::string foldDots(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string folded = path.empty() || path[0] != '/' ? "" : "/";
    for (std::size_t i = 0; i < parts.size(); ++i)
        folded += (i == 0 ? "" : "/") + parts[i];
    return folded;
}

} // namespace

// readlink() rather than realpath(): tools that fake /dev for tests redirect
// the calls a process makes, not those inside the C library.
std::vector<std::string> linkChain(const char* path) {
    std::vector<std::string> chain{path};
    char target[PATH_MAX];
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        ssize_t length = readlink(chain.back().c_str(), target, sizeof target - 1);
        if (length < 0)
            break;
        target[length] = '\0';
        chain.push_back(foldDots(joinTarget(chain.back(), target)));
    }
    return chain;
}

} // namespace Communication
