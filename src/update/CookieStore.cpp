/*
 * Keeps the server's cookies in a small text file, one line per cookie as site, tab, name, tab,
 * data. Set reloads the whole file, replaces the entry with the same site and name or appends a
 * new one, then rewrites the file; All reads the file back. Both hold one process-wide mutex, so a
 * load and a rewrite in this process never interleave. Lines without two tabs are skipped when the
 * file is read.
 */
#include "update/CookieStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "platform/AppPaths.h"

namespace vornix {
namespace {

// A single mutex for every CookieStore in the process, so two stores on the same file still take
// turns; it has no effect on other processes.
std::mutex& FileMutex()
{
    static std::mutex m;
    return m;
}

// Tabs and line breaks would break the line format; the server cannot need them.
std::string Flatten(std::string s)
{
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::vector<StoredCookie> Load(const std::filesystem::path& file)
{
    std::vector<StoredCookie> out;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t a = line.find('\t');
        // A line needs at least two tabs to count. Any further tab stays in the data, so
        // "h\tn\tv\tx" gives site "h", name "n" and data "v\tx".
        std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos)
            continue;
        out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return out;
}

}  // namespace

CookieStore::CookieStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path CookieStore::DefaultPath()
{
    return AppDirectory() / "Vornix时间.cookies";
}

void CookieStore::Set(const std::string& site, const std::string& name, const std::string& data)
{
    std::lock_guard lock(FileMutex());
    auto cookies = Load(file_);
    StoredCookie fresh{Flatten(site), Flatten(name), Flatten(data)};
    bool replaced = false;
    for (auto& c : cookies) {
        // Site and name are compared after flattening, and every stored duplicate of the pair is
        // overwritten, not only the first.
        if (c.site == fresh.site && c.name == fresh.name) {
            c = fresh;
            replaced = true;
        }
    }
    if (!replaced)
        cookies.push_back(fresh);
    std::string text;
    for (const auto& c : cookies)
        text += c.site + '\t' + c.name + '\t' + c.data + '\n';
    // The mode given here applies only when the file is created; the fchmod that follows also
    // narrows an existing file to owner read and write.
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at the first unwritten byte and
    // stops on an error or a zero-byte write.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::vector<StoredCookie> CookieStore::All() const
{
    std::lock_guard lock(FileMutex());
    return Load(file_);
}

}  // namespace vornix
