#pragma once
// Cookies the server set, kept per site in a small file beside the program
// (readable by the user only): one line per cookie, site TAB name TAB data.
#include <filesystem>
#include <string>
#include <vector>

namespace vornix {

struct StoredCookie {
    std::string site;   // "http://" + host
    std::string name;
    std::string data;   // value and attributes as the server sent them
};

class CookieStore {
public:
    explicit CookieStore(std::filesystem::path file);

    // Replaces a cookie of the same site and name, else appends it.
    void Set(const std::string& site, const std::string& name, const std::string& data);
    std::vector<StoredCookie> All() const;

    static std::filesystem::path DefaultPath();   // AppDirectory() / "Vornix时间.cookies"

private:
    std::filesystem::path file_;
};

}  // namespace vornix
