#include "voicepack/ModelCatalogue.h"
#include "voicepack/VoicePackSize.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

bool isLowerHex(const QString& text, qsizetype length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    return text.size() == length && hex.match(text).hasMatch();
}

struct FileRow {
    const char* name;
    qint64 standardBytes;
    qint64 lightBytes;
    bool sameDigest;
};

const FileRow fileRows[] = {
    {"chat_template.json", 1161, 1161, true},
    {"config.json", 7188, 7187, false},
    {"generation_config.json", 142, 142, true},
    {"merges.txt", 1671853, 1671853, true},
    {"model.safetensors", 2463307541, 1006229426, false},
    {"model.safetensors.index.json", 78968, 71815, false},
    {"preprocessor_config.json", 330, 330, true},
    {"tokenizer_config.json", 12487, 12487, true},
    {"vocab.json", 2776833, 2776833, true},
};

TEST(VoicePackCatalogue, ModelsMatchThePublishedRepositories)
{
    struct Row {
        VoicePackSize size;
        const char* repository;
        const char* revision;
        qint64 totalBytes;
    };
    const Row rows[] = {
        {VoicePackSize::standard, "mlx-community/Qwen3-ASR-1.7B-8bit", "a8379a2e2f9e313c9292cdf1af4055ab56d50d55",
         2467856503},
        {VoicePackSize::light, "mlx-community/Qwen3-ASR-0.6B-8bit", "89e96d92ba34aca20b3e29fb10cc284097d1219f",
         1010771234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.repository);
        const QwenModel& model = row.size.model();
        EXPECT_EQ(model.repository, QLatin1String(row.repository));
        EXPECT_EQ(model.revision, QLatin1String(row.revision));
        EXPECT_TRUE(isLowerHex(model.revision, 40));
        EXPECT_EQ(model.totalBytes(), row.totalBytes);
        ASSERT_EQ(model.files.size(), std::size(fileRows));
        for (size_t i = 0; i < model.files.size(); ++i) {
            const ModelFile& file = model.files[i];
            SCOPED_TRACE(file.name.toStdString());
            EXPECT_EQ(file.name, QLatin1String(fileRows[i].name));
            EXPECT_EQ(file.bytes, row.size == VoicePackSize::standard ? fileRows[i].standardBytes
                                                                       : fileRows[i].lightBytes);
            ASSERT_TRUE(file.sha256.has_value());
            EXPECT_TRUE(isLowerHex(*file.sha256, 64));
        }
        const auto largest = std::max_element(model.files.begin(), model.files.end(),
                                              [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
        EXPECT_EQ(largest->name, QStringLiteral("model.safetensors"));
        EXPECT_TRUE(model.hasSafePaths());
        EXPECT_EQ(ModelCatalogue::builtIn().model(row.size), model);
    }
}

TEST(VoicePackCatalogue, SizesShareExactlyTheDigestsOfIdenticalFiles)
{
    const QwenModel& standard = VoicePackSize(VoicePackSize::standard).model();
    const QwenModel& light = VoicePackSize(VoicePackSize::light).model();
    for (size_t i = 0; i < std::size(fileRows); ++i) {
        SCOPED_TRACE(fileRows[i].name);
        EXPECT_EQ(standard.files[i].sha256 == light.files[i].sha256, fileRows[i].sameDigest);
    }
}

TEST(VoicePackCatalogue, RawValuesAreExactAndOrdered)
{
    const auto all = VoicePackSize::allCases();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], VoicePackSize::standard);
    EXPECT_EQ(all[1], VoicePackSize::light);

    struct Row {
        const char* text;
        std::optional<VoicePackSize> size;
    };
    const Row rows[] = {
        {"standard", VoicePackSize::standard},
        {"light", VoicePackSize::light},
        {"Light", std::nullopt},
        {"", std::nullopt},
        {"light ", std::nullopt},
        {"medium", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(VoicePackSize::fromRawValue(QString::fromUtf8(row.text)), row.size);
        if (row.size)
            EXPECT_EQ(row.size->rawValue(), QString::fromUtf8(row.text));
    }
}

TEST(VoicePackCatalogue, SourcesArePrimaryAtTheRevisionThenMirrorAtMaster)
{
    const QwenModel& light = VoicePackSize(VoicePackSize::light).model();
    const QList<QUrl> sources = light.sources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].toString(), QStringLiteral("https://huggingface.co/mlx-community/Qwen3-ASR-0.6B-8bit/"
                                                    "resolve/89e96d92ba34aca20b3e29fb10cc284097d1219f/"));
    EXPECT_EQ(sources[1].toString(),
              QStringLiteral("https://hf-mirror.com/models/mlx-community/Qwen3-ASR-0.6B-8bit/resolve/master/"));
    EXPECT_EQ(sources[0].resolved(QUrl(QStringLiteral("config.json"))).toString(),
              QStringLiteral("https://huggingface.co/mlx-community/Qwen3-ASR-0.6B-8bit/"
                             "resolve/89e96d92ba34aca20b3e29fb10cc284097d1219f/config.json"));
    EXPECT_EQ(sources[1].resolved(QUrl(QStringLiteral("config.json"))).toString(),
              QStringLiteral("https://hf-mirror.com/models/mlx-community/Qwen3-ASR-0.6B-8bit/resolve/master/config.json"));
    for (const QUrl& url : VoicePackSize(VoicePackSize::standard).model().sources())
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
}

class VoicePackDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_saved); }

    QString models() const { return m_home.path() + QStringLiteral("/Murvel/Models/"); }

private:
    QTemporaryDir m_home;
    QByteArray m_saved;
};

TEST_F(VoicePackDirectory, DefaultDirectoryIsRepositoryNameThenRevision)
{
    EXPECT_EQ(VoicePackSize(VoicePackSize::standard).model().defaultDirectory(),
              models() + QStringLiteral("Qwen3-ASR-1.7B-8bit/a8379a2e2f9e313c9292cdf1af4055ab56d50d55"));
    EXPECT_EQ(VoicePackSize(VoicePackSize::light).model().defaultDirectory(),
              models() + QStringLiteral("Qwen3-ASR-0.6B-8bit/89e96d92ba34aca20b3e29fb10cc284097d1219f"));

    QwenModel newer = VoicePackSize(VoicePackSize::light).model();
    newer.revision = QString(40, QLatin1Char('0'));
    EXPECT_EQ(newer.defaultDirectory(), models() + QStringLiteral("Qwen3-ASR-0.6B-8bit/") + newer.revision);
}

TEST(VoicePackCatalogue, RepositoryNameIsTheLastNonEmptyComponent)
{
    struct Row {
        const char* repository;
        const char* name;
    };
    const Row rows[] = {
        {"owner/name", "name"}, {"owner/name/", "name"}, {"name", "name"}, {"a//b", "b"}, {"///", "///"}, {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.repository);
        const QwenModel model{QString::fromUtf8(row.repository), {}, {}};
        EXPECT_EQ(model.repositoryName(), QLatin1String(row.name));
    }
}

QwenModel tinyModel()
{
    return {QStringLiteral("tests/tiny-model"), QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
            {{QStringLiteral("a.bin"), 3, std::nullopt}, {QStringLiteral("b.json"), 2, std::nullopt}}};
}

TEST(VoicePackCatalogue, InjectedModelReplacesOneSizeAndLeavesTheBuiltInAlone)
{
    const auto catalogue = ModelCatalogue::builtIn().replacing(VoicePackSize::light, tinyModel());
    ASSERT_TRUE(catalogue.has_value());
    EXPECT_EQ(catalogue->model(VoicePackSize::light), tinyModel());
    EXPECT_EQ(catalogue->model(VoicePackSize::standard), VoicePackSize(VoicePackSize::standard).model());
    EXPECT_EQ(ModelCatalogue::builtIn().model(VoicePackSize::light), VoicePackSize(VoicePackSize::light).model());
    EXPECT_EQ(VoicePackSize(VoicePackSize::light).model().repository,
              QStringLiteral("mlx-community/Qwen3-ASR-0.6B-8bit"));
}

TEST(VoicePackCatalogue, InjectedModelThatCouldLeaveItsFolderIsRejected)
{
    struct Row {
        const char* what;
        std::function<void(QwenModel&)> change;
    };
    const Row rows[] = {
        {"empty repository", [](QwenModel& m) { m.repository.clear(); }},
        {"repository of slashes", [](QwenModel& m) { m.repository = QStringLiteral("//"); }},
        {"repository ending in ..", [](QwenModel& m) { m.repository = QStringLiteral("owner/.."); }},
        {"repository ending in .", [](QwenModel& m) { m.repository = QStringLiteral("owner/./"); }},
        {"revision ..", [](QwenModel& m) { m.revision = QStringLiteral(".."); }},
        {"empty revision", [](QwenModel& m) { m.revision.clear(); }},
        {"revision with a slash", [](QwenModel& m) { m.revision = QStringLiteral("a/b"); }},
        {"file in a subfolder", [](QwenModel& m) { m.files[1].name = QStringLiteral("sub/b.json"); }},
        {"file ..", [](QwenModel& m) { m.files[0].name = QStringLiteral(".."); }},
        {"empty file name", [](QwenModel& m) { m.files[0].name.clear(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QwenModel model = tinyModel();
        row.change(model);
        EXPECT_FALSE(model.hasSafePaths());
        EXPECT_FALSE(ModelCatalogue::builtIn().replacing(VoicePackSize::standard, model).has_value());
    }
}

class LocaleTexts : public ::testing::Test {
protected:
    void TearDown() override { reset(); }

    void reset()
    {
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void use(const QLocale& locale, bool chinese)
    {
        reset();
        QLocale::setDefault(locale);
        if (chinese) {
            m_translator = std::make_unique<QTranslator>();
            ASSERT_TRUE(m_translator->load(QStringLiteral(":/i18n/murvel_zh_CN.qm")));
            QCoreApplication::installTranslator(m_translator.get());
        }
    }

private:
    std::unique_ptr<QTranslator> m_translator;
};

TEST_F(LocaleTexts, SizeTextShowsAFractionDigitOnlyWhenNotZero)
{
    struct Row {
        QLocale locale;
        bool chinese;
        const char* standardSize;
        const char* lightSize;
        const char* standardTitle;
        const char* lightSummary;
    };
    const Row rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), false, "2.5 GB", "1 GB", "Standard",
         "About 1 GB to download. Uses less memory; accuracy may be slightly lower."},
        {QLocale(QLocale::Chinese, QLocale::China), true, "2.5 GB", "1 GB", "标准",
         "下载约 1 GB。占用内存更少，准确度可能略低。"},
        {QLocale(QLocale::German, QLocale::Germany), false, "2,5 GB", "1 GB", "Standard",
         "About 1 GB to download. Uses less memory; accuracy may be slightly lower."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale.name().toStdString());
        use(row.locale, row.chinese);
        const VoicePackSize standard = VoicePackSize::standard;
        const VoicePackSize light = VoicePackSize::light;
        EXPECT_EQ(standard.sizeText(), QString::fromUtf8(row.standardSize));
        EXPECT_EQ(light.sizeText(), QString::fromUtf8(row.lightSize));
        EXPECT_EQ(standard.title(), QString::fromUtf8(row.standardTitle));
        EXPECT_EQ(light.summary(), QString::fromUtf8(row.lightSummary));
        EXPECT_TRUE(standard.summary().contains(QString::fromUtf8(row.standardSize)));
    }
}

} // namespace
} // namespace murvel::test
