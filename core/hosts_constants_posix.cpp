#include "hosts_constants.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "code_page.h"
#include "hosts_path.h"
#include "line_break.h"
#include "own_host_names.h"

namespace torvane {

namespace {

// Enough for the large block lists that some keep in their hosts file; the machine's own line
// sits at its top.
constexpr std::size_t HostsReadLimit = std::size_t{4} << 20;

// The address column is as wide as in the stock loopback entry, "127.0.0.1       localhost".
constexpr std::size_t AddressColumnWidth = 16;

std::string KernelHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

// The hosts file as it is now, where the machine's fully qualified name is kept. Only a
// regular file is read, without waiting: a missing or odd file just gives no name.
std::string CurrentHostsText() {
    const int fd =
        ::open(ToUtf8(HostsFilePath).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    std::string text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[65536];
        while (text.size() < HostsReadLimit) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

std::u16string Entry(std::u16string_view address, std::u16string_view names) {
    std::u16string line(address);
    line.resize(AddressColumnWidth, u' ');
    line += names;
    line += LineBreak;
    return line;
}

std::u16string JoinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        joined += joined.empty() ? "" : " ";
        joined += name;
    }
    return FromUtf8(joined);
}

}  // namespace

// Debian's resolver finds the machine's own name and the IPv6 loopback names only in this
// file: without them `sudo` cannot resolve the host and a lookup of the own name waits for DNS.
std::u16string StockHostsText() {
    std::u16string text;
    // The comment block and the empty line after it.
    const std::u16string_view stock = DefaultHostsText;
    for (std::size_t start = 0, end; (end = stock.find(u"\r\n", start)) != stock.npos;
         start = end + 2) {
        const std::u16string_view line = stock.substr(start, end - start);
        if (line.empty() || line.front() == u'#') {
            text += line;
            text += LineBreak;
        }
    }
    text += Entry(u"127.0.0.1", u"localhost");
    const std::vector<std::string> own = OwnHostNames(KernelHostName(), CurrentHostsText());
    if (!own.empty()) {
        text += Entry(u"127.0.1.1", JoinedNames(own));
    }
    text += Entry(u"::1", u"localhost ip6-localhost ip6-loopback");
    text += Entry(u"ff02::1", u"ip6-allnodes");
    text += Entry(u"ff02::2", u"ip6-allrouters");
    return text;
}

}  // namespace torvane
