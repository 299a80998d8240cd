#include "code_page.h"
#include "file_access.h"
#include "module1.h"

namespace torvane {

namespace {

// The new line goes on a line of its own even when the file's last line lacks its break;
// only the last byte is read, never the file.
void AppendLine(std::u16string_view path, const std::string& line) {
    AppendableFile file(path);
    std::string bytes;
    if (file.Size() > 0 && file.LastByte() != '\n') {
        bytes = "\r\n";
    }
    bytes += line;
    file.Append(bytes);
    file.Close();
}

}  // namespace

void WriteTextFile(std::u16string_view text, std::u16string_view path, bool append) {
    std::string line = ToSystemCodePage(text);
    line += "\r\n";
    if (append) {
        AppendLine(path, line);
    } else {
        ReplaceFileContent(path, line);
    }
}

}  // namespace torvane
