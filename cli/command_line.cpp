#include "command_line.h"

#include <array>
#include <initializer_list>

#include "hosts_path.h"

namespace torvane {

namespace {

struct CommandName {
    std::u16string_view name;
    Command command;
    std::size_t operands;
    std::u16string_view operandNames;  // for the message about a wrong count
};

constexpr std::array<CommandName, 5> Commands = {{
    {u"add", Command::Add, 2, u"域名 IP地址"},
    {u"remove", Command::Remove, 1, u"域名"},
    {u"list", Command::List, 0, u""},
    {u"reset", Command::Reset, 0, u""},
    {u"restore", Command::Restore, 0, u""},
}};

constexpr std::u16string_view Synopsis =
    u"用法：torvane-hosts [--file 路径] [--check] [--json] add 域名 IP地址\n"
    u"      torvane-hosts [--file 路径] [--check] [--json] remove 域名\n"
    u"      torvane-hosts [--file 路径] [--json] list\n"
    u"      torvane-hosts [--file 路径] [--check] [--json] reset\n"
    u"      torvane-hosts [--file 路径] [--check] [--json] restore\n"
    u"      torvane-hosts --help | --version\n";

std::u16string Number(std::size_t value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// Appends the parts one by one: GCC 12 takes u"..." + std::u16string at -O3 for an
// overlapping copy (-Wrestrict).
std::u16string Join(std::initializer_list<std::u16string_view> parts) {
    std::u16string text;
    for (const std::u16string_view part : parts) {
        text += part;
    }
    return text;
}

std::u16string Quoted(std::u16string_view text) {
    return Join({u"“", text, u"”"});
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::u16string>& arguments) {
    if (arguments.empty()) {
        throw UsageError(u"缺少命令。");
    }
    const std::u16string_view first = arguments.front();
    if (first == u"--help" || first == u"--version") {
        if (arguments.size() > 1) {
            throw UsageError(Join({Quoted(first), u"不能与其他参数一起使用。"}));
        }
        Invocation invocation;
        invocation.command = first == u"--help" ? Command::Help : Command::Version;
        return invocation;
    }

    Invocation invocation;
    invocation.hostsPath = std::u16string(HostsFilePath);
    bool fileGiven = false;
    std::size_t next = 0;
    for (; next < arguments.size(); ++next) {
        const std::u16string_view option = arguments[next];
        bool* flag = option == u"--check"  ? &invocation.check
                     : option == u"--json" ? &invocation.json
                                           : nullptr;
        if (option == u"--file") {
            if (fileGiven) {
                throw UsageError(u"选项“--file”只能给出一次。");
            }
            if (next + 1 == arguments.size() || arguments[next + 1].empty()) {
                throw UsageError(u"选项“--file”后面需要一个文件路径。");
            }
            fileGiven = true;
            invocation.hostsPath = arguments[++next];
        } else if (flag != nullptr) {
            if (*flag) {
                throw UsageError(Join({u"选项", Quoted(option), u"只能给出一次。"}));
            }
            *flag = true;
        } else {
            break;
        }
    }
    if (next == arguments.size()) {
        throw UsageError(u"缺少命令。");
    }
    const std::u16string_view word = arguments[next];
    if (word.starts_with(u'-')) {
        throw UsageError(Join({u"未知的选项", Quoted(word), u"（选项要写在命令之前）。"}));
    }
    for (const CommandName& known : Commands) {
        if (known.name != word) {
            continue;
        }
        const std::size_t given = arguments.size() - next - 1;
        if (given != known.operands) {
            const std::u16string wanted = known.operands == 0
                                              ? std::u16string(u"不需要参数")
                                              : Join({u"需要 ", Number(known.operands),
                                                      u" 个参数（", known.operandNames, u"）"});
            throw UsageError(Join(
                {u"命令", Quoted(known.name), wanted, u"，但给出了 ", Number(given), u" 个。"}));
        }
        if (invocation.check && known.command == Command::List) {
            throw UsageError(u"选项“--check”只用于 add、remove、reset 和 restore。");
        }
        invocation.command = known.command;
        invocation.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                   arguments.end());
        return invocation;
    }
    throw UsageError(Join({u"未知的命令", Quoted(word), u"。"}));
}

std::u16string HelpText() {
    std::u16string text(Synopsis);
    text +=
        u"\n"
        u"在 hosts 文件中把域名指向 IPv4 或 IPv6 地址，不经过任何 DNS 服务器。\n"
        u"\n"
        u"命令：\n"
        u"  add      检查域名和 IP 地址，在文件末尾增加一行“IP地址<TAB>域名”。\n"
        u"           IP 地址是 IPv4 地址（与窗口的检查相同）或 IPv6 地址（按规范形式\n"
        u"           写入，不能带“%eth0”这样的区域索引）。为使新地址生效，先从会以\n"
        u"           其他地址回答同类查询的行中删除该域名（对 IPv4 查询，::1 和\n"
        u"           ::ffff:a.b.c.d 算作 127.0.0.1 和 a.b.c.d）；另一类地址的行保留，\n"
        u"           并在标准错误上说明。\n"
        u"           若该映射已经生效（对每一类查询，第一个写有该域名的行已指向这个\n"
        u"           地址），则不写入任何内容，说明这一点，退出状态为 0\n"
        u"  remove   从每一个写有该域名的映射行中删除它（不区分大小写）；\n"
        u"           只写有它的行整行删除，文件的其他内容保持不变；\n"
        u"           没有行写有它时不写入任何内容，退出状态为 0\n"
        u"  list     按文件中的顺序列出映射行：IP地址、TAB、以空格分隔的域名\n"
        u"  reset    把文件恢复为默认内容，原来的文件保存在旁边的\n"
        u"           “hosts.torvane-before-reset”中\n"
        u"  restore  恢复最近一次 reset 之前的文件\n"
        u"\n"
        u"选项（写在命令之前）：\n"
        u"  --file 路径  要读写的 hosts 文件（默认：";
    text += HostsFilePath;
    text +=
        u"）\n"
        u"  --check      只读取文件，不写入，也不需要管理员权限：以统一差异格式\n"
        u"               （unified diff）列出 add、remove、reset 或 restore 将删除和\n"
        u"               增加的行；没有需要改动的内容时说明这一点\n"
        u"  --json       以 JSON 输出结果：list 的每个映射行（行号、IP地址、域名），\n"
        u"               或改动的结果（是否改动、改动前后的行、差异、消息）\n"
        u"  --help       显示本帮助\n"
        u"  --version    显示版本\n"
        u"\n"
        u"退出状态：0 完成，或没有需要改动的内容；1 读写失败或没有可恢复的内容\n"
        u"          （文件没有改动）；2 输入不正确；3 使用 --check 时：将会改动文件；\n"
        u"          64 用法错误。\n";
    return text;
}

std::u16string UsageHint() {
    return std::u16string(Synopsis) + u"运行“torvane-hosts --help”查看详细说明。\n";
}

std::u16string VersionText() {
    constexpr std::string_view Version = TORVANE_VERSION;
    return Join({u"torvane-hosts ", std::u16string(Version.begin(), Version.end()), u"\n"});
}

}  // namespace torvane
