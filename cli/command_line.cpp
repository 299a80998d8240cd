#include "command_line.h"

#include <array>
#include <cstdint>
#include <initializer_list>

#include "hosts_path.h"
#include "message_language.h"

namespace torvane {

namespace {

struct CommandName {
    std::u16string_view name;
    Command command;
    std::size_t operands;
    std::size_t optionalOperands = 0;  // that may follow
};

constexpr std::array<CommandName, 10> Commands = {{
    {u"add", Command::Add, 2},
    {u"remove", Command::Remove, 1},
    {u"list", Command::List, 0},
    {u"reset", Command::Reset, 0},
    {u"restore", Command::Restore, 0},
    {u"history", Command::History, 0, 2},
    {u"undo", Command::Undo, 0, 1},
    {u"set", Command::Set, 1, 3},
    {u"disable", Command::Disable, 1},
    {u"enable", Command::Enable, 1},
}};

// The verbs of `set` and how many operands each takes after it.
struct SetVerbName {
    std::u16string_view name;
    std::size_t operands;
};
constexpr std::array<SetVerbName, 9> SetVerbs = {{
    {u"add", 3},
    {u"remove", 2},
    {u"load", 2},
    {u"on", 1},
    {u"off", 1},
    {u"use", 1},
    {u"delete", 1},
    {u"list", 0},
    {u"show", 1},
}};

std::u16string Synopsis() {
    return Tr(
        "Usage: torvane-hosts [--file PATH] [--check] [--json] add DOMAIN ADDRESS\n"
        "       torvane-hosts [--file PATH] [--check] [--json] remove DOMAIN\n"
        "       torvane-hosts [--file PATH] [--json] list\n"
        "       torvane-hosts [--file PATH] [--check] [--json] reset\n"
        "       torvane-hosts [--file PATH] [--check] [--json] restore\n"
        "       torvane-hosts [--file PATH] [--json] history [show N]\n"
        "       torvane-hosts [--file PATH] [--check] [--json] undo [N]\n"
        "       torvane-hosts [--file PATH] [--check] [--json] set add NAME DOMAIN ADDRESS\n"
        "       torvane-hosts [--file PATH] [--check] [--json] set remove NAME DOMAIN\n"
        "       torvane-hosts [--file PATH] [--check] [--json] set load NAME FILE|-\n"
        "       torvane-hosts [--file PATH] [--check] [--json] set on|off|use|delete NAME\n"
        "       torvane-hosts [--file PATH] [--json] set list | set show NAME\n"
        "       torvane-hosts [--file PATH] [--check] [--json] disable|enable DOMAIN\n"
        "       torvane-hosts --help | --version\n");
}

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

// What a command takes, for the message about a wrong count.
std::u16string OperandsWanted(const CommandName& command) {
    if (command.command == Command::History) {
        return Tr("takes no arguments, or \"show\" and a change number");
    }
    if (command.command == Command::Undo) {
        return Tr("takes no arguments, or a change number");
    }
    if (command.command == Command::Set) {
        return Tr(
            "takes a verb (add, remove, load, on, off, use, delete, list, show) and its "
            "arguments");
    }
    switch (command.operands) {
        case 0:
            return Tr("takes no arguments");
        case 1:
            return Tr("takes 1 argument (DOMAIN)");
        default:
            return Tr("takes 2 arguments (DOMAIN ADDRESS)");
    }
}

// A change's number as the history counts: decimal, from 1.
std::uint64_t ChangeNumber(std::u16string_view text) {
    std::uint64_t number = 0;
    const bool digits = !text.empty() && text.size() <= 18 && text[0] != u'0' &&
                        text.find_first_not_of(u"0123456789") == std::u16string_view::npos;
    if (!digits) {
        throw UsageError(
            Filled(Tr("The change number %1$s is not a whole number from 1."), {InQuotes(text)}));
    }
    for (const char16_t digit : text) {
        number = number * 10 + static_cast<std::uint64_t>(digit - u'0');
    }
    return number;
}

// `set VERB ...`: the verb and its operands, from `first`.
Invocation SetInvocation(Invocation invocation, const std::vector<std::u16string>& arguments,
                         std::size_t first) {
    if (first == arguments.size()) {
        throw UsageError(
            Tr("The command \"set\" needs a verb: add, remove, load, on, off, use, "
               "delete, list or show."));
    }
    const std::u16string_view verb = arguments[first];
    for (const SetVerbName& known : SetVerbs) {
        if (known.name != verb) {
            continue;
        }
        const std::size_t given = arguments.size() - first - 1;
        if (given != known.operands) {
            throw UsageError(
                Filled(Tr("The command %1$s takes %2$s argument(s), but %3$s were "
                          "given."),
                       {InQuotes(Join({u"set ", verb})), Number(known.operands), Number(given)}));
        }
        const bool looks = verb == u"list" || verb == u"show";
        if (invocation.check && looks) {
            throw UsageError(
                Tr("The option \"--check\" is for the commands that change the "
                   "file only."));
        }
        invocation.command = verb == u"list"   ? Command::SetList
                             : verb == u"show" ? Command::SetShow
                                               : Command::Set;
        invocation.setVerb = verb;
        invocation.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                   arguments.end());
        return invocation;
    }
    throw UsageError(Filled(Tr("Unknown verb %1$s of \"set\"."), {InQuotes(verb)}));
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::u16string>& arguments) {
    if (arguments.empty()) {
        throw UsageError(Tr("The command is missing."));
    }
    const std::u16string_view first = arguments.front();
    if (first == u"--help" || first == u"--version") {
        if (arguments.size() > 1) {
            throw UsageError(
                Filled(Tr("%1$s cannot be given with other arguments."), {InQuotes(first)}));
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
                throw UsageError(
                    Filled(Tr("The option %1$s can be given once only."), {InQuotes(u"--file")}));
            }
            if (next + 1 == arguments.size() || arguments[next + 1].empty()) {
                throw UsageError(Tr("The option \"--file\" needs a file path after it."));
            }
            fileGiven = true;
            invocation.hostsPath = arguments[++next];
        } else if (flag != nullptr) {
            if (*flag) {
                throw UsageError(
                    Filled(Tr("The option %1$s can be given once only."), {InQuotes(option)}));
            }
            *flag = true;
        } else {
            break;
        }
    }
    if (next == arguments.size()) {
        throw UsageError(Tr("The command is missing."));
    }
    const std::u16string_view word = arguments[next];
    if (word.starts_with(u'-')) {
        throw UsageError(
            Filled(Tr("Unknown option %1$s (options go before the command)."), {InQuotes(word)}));
    }
    for (const CommandName& known : Commands) {
        if (known.name != word) {
            continue;
        }
        const std::size_t given = arguments.size() - next - 1;
        if (known.command == Command::Set) {
            return SetInvocation(std::move(invocation), arguments, next + 1);
        }
        const bool historyShow =
            known.command == Command::History && given == 2 && arguments[next + 1] == u"show";
        if ((given < known.operands || given > known.operands + known.optionalOperands) ||
            (known.command == Command::History && given != 0 && !historyShow)) {
            throw UsageError(Filled(Tr("The command %1$s %2$s, but %3$s were given."),
                                    {InQuotes(known.name), OperandsWanted(known), Number(given)}));
        }
        if (invocation.check &&
            (known.command == Command::List || known.command == Command::History)) {
            throw UsageError(
                Tr("The option \"--check\" is for add, remove, reset, restore and undo only."));
        }
        invocation.command = historyShow ? Command::HistoryShow : known.command;
        invocation.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                   arguments.end());
        if (historyShow || (known.command == Command::Undo && given == 1)) {
            invocation.change = ChangeNumber(invocation.operands.back());
        }
        return invocation;
    }
    throw UsageError(Filled(Tr("Unknown command %1$s."), {InQuotes(word)}));
}

std::u16string HelpText() {
    return Synopsis() +
           Filled(Tr("\n"
                     "Points a domain name at an IPv4 or IPv6 address in the hosts file, "
                     "without any DNS server.\n"
                     "\n"
                     "Commands:\n"
                     "  add      checks the domain and the IP address and appends the line\n"
                     "           \"ADDRESS<TAB>DOMAIN\" to the file. The address is an IPv4 one\n"
                     "           (checked as the window checks it) or an IPv6 one (written in\n"
                     "           its canonical form, without a zone index such as \"%%eth0\").\n"
                     "           So that the new address counts, the domain first comes off\n"
                     "           the lines that would answer the same kind of question with\n"
                     "           another address (for IPv4, ::1 and ::ffff:a.b.c.d count as\n"
                     "           127.0.0.1 and a.b.c.d); lines of the other family stay, and\n"
                     "           standard error says so.\n"
                     "           Where the mapping takes effect already (for each kind of\n"
                     "           question the first line that names the domain points at this\n"
                     "           address), nothing is written; it says so and exits with 0\n"
                     "  remove   takes the domain off every mapping line that names it (in\n"
                     "           any case); a line that names only it goes whole, the rest of\n"
                     "           the file stays as it is; where no line names it, nothing is\n"
                     "           written and it exits with 0\n"
                     "  list     lists the mapping lines in file order: the address, a TAB,\n"
                     "           the names separated by spaces\n"
                     "  reset    puts the stock content back into the file, keeping the old\n"
                     "           file beside it as \"hosts.torvane-before-reset\"\n"
                     "  restore  puts back the file from before the last reset\n"
                     "  history  lists the changes that Torvane made to the file, newest\n"
                     "           first: number, time, user, command, lines added and\n"
                     "           removed, and where the file was changed outside Torvane;\n"
                     "           \"history show N\" prints change N as a unified diff\n"
                     "  undo     reverts the newest change, or change N alone, where the\n"
                     "           lines that it added and removed are as it left them and\n"
                     "           the file was not changed outside Torvane since; else it\n"
                     "           names the lines and changes nothing. The undo is a change\n"
                     "           of its own in the history\n"
                     "  set      sets of mappings in the file, between markers of their own,\n"
                     "           switched on and off whole: \"set add NAME DOMAIN ADDRESS\"\n"
                     "           maps the domain in the set (made, off, where missing);\n"
                     "           \"set remove NAME DOMAIN\"; \"set load NAME FILE\" (\"-\" for\n"
                     "           standard input) replaces the set's lines by the file's;\n"
                     "           \"set on NAME\", \"set off NAME\", \"set use NAME\" (on, and\n"
                     "           every other set off); \"set list\"; \"set show NAME\";\n"
                     "           \"set delete NAME\". While a set is on, its names answer its\n"
                     "           addresses: other lines give them up and get them back when it\n"
                     "           goes off. A set that is off keeps its lines behind \"#[off]\"\n"
                     "  disable  turns the domain off: the lines that map it are kept, behind\n"
                     "           \"#[torvane-disabled]\", and the resolver skips them\n"
                     "  enable   brings back the lines that disable kept\n"
                     "\n"
                     "Options (before the command):\n"
                     "  --file PATH  the hosts file to read and write (default: %1$s)\n"
                     "  --check      reads the file only, writes nothing and needs no\n"
                     "               administrator rights: lists as a unified diff the lines\n"
                     "               that add, remove, reset, restore or undo would take out\n"
                     "               and put in; says so where nothing needs changing\n"
                     "  --json       prints the result as JSON: each mapping line of list (line\n"
                     "               number, address, names), the changes of history, or the\n"
                     "               result of a change (whether it changed, the lines before\n"
                     "               and after, the diff, the code and the message)\n"
                     "  --help       shows this help\n"
                     "  --version    shows the version\n"
                     "\n"
                     "Exit status: 0 done, or nothing needed changing; 1 reading or writing\n"
                     "failed, or nothing was kept to restore (the file is as it was); 2 the\n"
                     "input was refused, or the undo was (the lines are not as the change\n"
                     "left them, no such change is kept); 3 with --check: the file would\n"
                     "change; 64 a usage error.\n"
                     "\n"
                     "The history of a file lives beside it, in \"<file>.torvane-history\",\n"
                     "written only by whoever may write the file. It keeps the last 100\n"
                     "changes and at most 64 MiB.\n"),
                  {HostsFilePath});
}

std::u16string UsageHint() {
    return Synopsis() + Tr("Run \"torvane-hosts --help\" for the details.\n");
}

std::u16string VersionText() {
    constexpr std::string_view Version = TORVANE_VERSION;
    return Join({u"torvane-hosts ", std::u16string(Version.begin(), Version.end()), u"\n"});
}

}  // namespace torvane
