#include "message_language.h"

#include <cstddef>

#include "code_page.h"
#include "message_catalog.h"
#include "message_language_system.h"

namespace torvane {

// The Chinese catalog, compiled from po/zh.po at build (chinese_catalog.cpp in the build tree).
extern const unsigned char ChineseCatalogBytes[];
extern const std::size_t ChineseCatalogSize;

namespace {

// Where the texts come from now: English as written, the compiled-in Chinese catalog, or the
// system's gettext (system::Translate).
enum class Source { English, Chinese, System };

Source& CurrentSource() {
    static Source source = Source::Chinese;
    return source;
}

const MessageCatalog& ChineseCatalog() {
    static const MessageCatalog catalog(ChineseCatalogBytes, ChineseCatalogSize);
    return catalog;
}

}  // namespace

std::u16string Tr(const char* english) {
    switch (CurrentSource()) {
        case Source::Chinese:
            if (const auto text = ChineseCatalog().Translate(english)) {
                return FromUtf8(*text);
            }
            break;
        case Source::System:
            return FromUtf8(system::Translate(english));
        case Source::English:
            break;
    }
    return FromUtf8(english);
}

std::u16string Filled(std::u16string_view pattern,
                      std::initializer_list<std::u16string_view> arguments) {
    std::u16string text;
    text.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%' || i + 1 == pattern.size()) {
            text += pattern[i];
            continue;
        }
        if (pattern[i + 1] == u'%') {
            text += u'%';
            ++i;
            continue;
        }
        // %N$s, N from 1.
        std::size_t end = i + 1;
        std::size_t number = 0;
        while (end < pattern.size() && pattern[end] >= u'0' && pattern[end] <= u'9') {
            number = number * 10 + (pattern[end] - u'0');
            ++end;
        }
        if (end + 1 < pattern.size() && end > i + 1 && pattern[end] == u'$' &&
            pattern[end + 1] == u's' && number >= 1 && number <= arguments.size()) {
            text += *(arguments.begin() + (number - 1));
            i = end + 1;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::u16string InQuotes(std::u16string_view text) {
    return Filled(Tr("\"%1$s\""), {text});
}

void UseMessageLanguage(MessageLanguage language) {
    CurrentSource() = language == MessageLanguage::Chinese ? Source::Chinese : Source::English;
}

void UseUsersMessageLanguage() {
    switch (system::UsersLanguage()) {
        case system::Choice::English:
            CurrentSource() = Source::English;
            break;
        case system::Choice::Chinese:
            CurrentSource() = Source::Chinese;
            break;
        case system::Choice::SystemGettext:
            CurrentSource() = Source::System;
            break;
    }
}

MessageLanguage CurrentMessageLanguage() {
    switch (CurrentSource()) {
        case Source::Chinese:
            return MessageLanguage::Chinese;
        case Source::System:
            return system::TranslatesToChinese() ? MessageLanguage::Chinese
                                                 : MessageLanguage::English;
        case Source::English:
            break;
    }
    return MessageLanguage::English;
}

}  // namespace torvane
