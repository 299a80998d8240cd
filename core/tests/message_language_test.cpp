#include "message_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_catalog.h"
#include "outcome_messages.h"

namespace torvane {

extern const unsigned char ChineseCatalogBytes[];
extern const std::size_t ChineseCatalogSize;

namespace {

// The language is the process's: each test puts back the window's Chinese.
class MessageLanguageTest : public ::testing::Test {
  protected:
    void TearDown() override { UseMessageLanguage(MessageLanguage::Chinese); }
};

struct Spoken {
    std::u16string (*message)();
    std::u16string english;
    std::u16string chinese;
};

// The window's words stay its own, byte for byte; English is the sources' text.
TEST_F(MessageLanguageTest, EachLanguageSaysItsOwnWords) {
    const std::vector<Spoken> table = {
        {DomainEmptyMessage, u"The domain must not be empty!", u"域名不能为空!"},
        {AddressEmptyMessage, u"The IP address must not be empty!", u"IP不能为空!"},
        {DomainInvalidMessage, u"The domain is not valid!", u"填写域名不正确!"},
        {AddressInvalidMessage, u"The IP address is not valid!", u"填写IP不正确!"},
        {MappingAddedMessage, u"The mapping was added!", u"增加域名成功!"},
        {MappingRemovedMessage, u"The mapping was removed!", u"删除域名成功!"},
        {ResetDoneMessage, u"The hosts file was reset!", u"初始化解析成功!"},
    };
    EXPECT_EQ(CurrentMessageLanguage(), MessageLanguage::Chinese);
    for (const Spoken& spoken : table) {
        EXPECT_EQ(spoken.message(), spoken.chinese);
    }
    UseMessageLanguage(MessageLanguage::English);
    EXPECT_EQ(CurrentMessageLanguage(), MessageLanguage::English);
    for (const Spoken& spoken : table) {
        EXPECT_EQ(spoken.message(), spoken.english);
    }
}

// A translation may put the filled-in parts in another order; the quotation marks are the
// language's.
TEST_F(MessageLanguageTest, FilledPartsGoWhereTheLanguagePutsThem) {
    EXPECT_EQ(InEffectMessage(u"a.test", u"10.0.0.1"),
              u"hosts 文件中域名“a.test”已指向 10.0.0.1，没有任何改动。");
    UseMessageLanguage(MessageLanguage::English);
    EXPECT_EQ(InEffectMessage(u"a.test", u"10.0.0.1"),
              u"The domain \"a.test\" already points to 10.0.0.1 in the hosts file; nothing was "
              u"changed.");
    EXPECT_EQ(Filled(u"%2$s before %1$s, 100%%", {u"one", u"two"}), u"two before one, 100%");
    // What is no placeholder stays as it is, also one beyond the parts given.
    EXPECT_EQ(Filled(u"%3$s %s %1$ %", {u"x"}), u"%3$s %s %1$ %");
}

// The catalog is read by its own reader on Windows and in the window: cut short or damaged,
// it translates nothing rather than read past its end.
TEST_F(MessageLanguageTest, ADamagedCatalogTranslatesNothing) {
    const MessageCatalog whole(ChineseCatalogBytes, ChineseCatalogSize);
    ASSERT_EQ(whole.Translate("The mapping was added!"), std::string_view("增加域名成功!"));
    EXPECT_EQ(whole.Translate("No such message"), std::nullopt);
    const std::vector<std::size_t> cuts = {
        0, 3, 19, 28, ChineseCatalogSize / 2, ChineseCatalogSize - 1};
    for (const std::size_t size : cuts) {
        const MessageCatalog cut(ChineseCatalogBytes, size);
        EXPECT_EQ(cut.Translate("The mapping was added!"), std::nullopt) << size;
    }
    std::vector<unsigned char> damaged(ChineseCatalogBytes,
                                       ChineseCatalogBytes + ChineseCatalogSize);
    damaged[12] = 0xFF;  // the offset of the originals' table, far past the end
    const MessageCatalog wrong(damaged.data(), damaged.size());
    EXPECT_EQ(wrong.Translate("The mapping was added!"), std::nullopt);
}

}  // namespace
}  // namespace torvane
