#include "text_file_write.h"

#include <string>

#include "code_page.h"
#include "file_access.h"
#include "line_break.h"

namespace torvane {

namespace {

// The new line goes on a line of its own even when the file's last line lacks its break;
// only the last byte is read, never the file.
void AppendLine(std::u16string_view path, const std::string& line) {
    AppendableFile file(path);
    std::string bytes;
    if (file.Size() > 0 && file.LastByte() != '\n') {
        bytes = ToSystemCodePage(LineBreak);
    }
    bytes += line;
    file.Append(bytes);
    file.Close();
}

}  // namespace

std::string TextFileLine(std::u16string_view text) {
    std::string line = ToSystemCodePage(text);
    line += ToSystemCodePage(LineBreak);
    return line;
}

void WriteTextFile(std::u16string_view text, std::u16string_view path, bool append) {
    const std::string line = TextFileLine(text);
    if (append) {
        AppendLine(path, line);
    } else {
        ReplaceFileContent(path, line);
    }
}

}  // namespace torvane
