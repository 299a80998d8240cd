#include "hosts_constants.h"

namespace torvane {

const std::u16string_view DefaultHostsText =
    u"# Hosts file: it maps host names to IP addresses on this computer.\r\n"
    u"#\r\n"
    u"# It is read before any DNS server is asked, so its entries win.\r\n"
    u"#\r\n"
    u"# Put each entry on a line of its own. The IP address goes in the first\r\n"
    u"# column and the host name after it; separate the two by at least one\r\n"
    u"# space or tab.\r\n"
    u"# A comment starts with a \"#\", on a line of its own or after the name of\r\n"
    u"# an entry; everything from the \"#\" to the end of the line is ignored.\r\n"
    u"#\r\n"
    u"# Several names may follow one address, separated by spaces, and the\r\n"
    u"# address may be IPv4 or IPv6.\r\n"
    u"#\r\n"
    u"# For example:\r\n"
    u"#\r\n"
    u"#      192.0.2.10      www.example.test        # web server\r\n"
    u"#      192.0.2.20      mail.example.test       # mail server\r\n"
    u"\r\n"
    u"127.0.0.1       localhost\r\n";

}  // namespace torvane
