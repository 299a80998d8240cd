#include "elevated_writer.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "code_page.h"
#include "pkexec_failure.h"
#include "writer_location.h"

namespace torvane {

namespace {

ElevatedOutcome ErrorOutcome(std::u16string text) {
    return {ElevatedOutcome::Kind::Error, std::move(text)};
}

bool IsExecutable(const QString& path) {
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

ElevatedOutcome OutcomeOf(const WriterAnswer& answer) {
    const std::u16string text = FromUtf8(answer.text);
    return {answer.kind == AnswerKind::Message ? ElevatedOutcome::Kind::Message
                                               : ElevatedOutcome::Kind::Error,
            text};
}

}  // namespace

ElevatedWriter::ElevatedWriter(QObject* parent)
    : QObject(parent), pkexec_(QStringLiteral("pkexec")) {}

void ElevatedWriter::SetPrograms(QString pkexec, QString writer) {
    pkexec_ = std::move(pkexec);
    writer_ = std::move(writer);
}

// The installed writer, which pkexec knows by the program's own polkit action; run from the
// build tree, the writer built beside the window, which pkexec's generic action covers.
QString ElevatedWriter::WriterPath() const {
    if (!writer_.isEmpty()) {
        return writer_;
    }
    const QString installed = QString::fromUtf8(InstalledWriterPath.data(),
                                                static_cast<qsizetype>(InstalledWriterPath.size()));
    if (IsExecutable(installed)) {
        return installed;
    }
    const QString built =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../writer/torvane-hosts-write");
    return IsExecutable(built) ? QFileInfo(built).canonicalFilePath() : QString();
}

void ElevatedWriter::Start(const WriterRequest& request, std::u16string withoutWriter, Done done) {
    done_ = std::move(done);
    withoutWriter_ = std::move(withoutWriter);
    auto* process = new QProcess(this);
    const QString writer = WriterPath();
    if (writer.isEmpty()) {
        Finish(process, ErrorOutcome(withoutWriter_));
        return;
    }
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            Finish(process, ErrorOutcome(withoutWriter_));
        }
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
                if (exitStatus == QProcess::NormalExit && IsPkexecFailure(exitCode)) {
                    Finish(process, ErrorOutcome(PkexecFailureMessage(
                                        exitCode, process->readAllStandardError())));
                    return;
                }
                const QByteArray answer = process->readAllStandardOutput();
                try {
                    Finish(process,
                           OutcomeOf(DecodeAnswer(std::string_view(
                               answer.constData(), static_cast<std::size_t>(answer.size())))));
                } catch (const std::exception&) {
                    Finish(process, ErrorOutcome(u"写入 hosts 文件的程序没有给出答复（退出状态 " +
                                                 QString::number(exitCode).toStdU16String() +
                                                 u"），无法确定 hosts 文件是否已修改。"));
                }
            });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(pkexec_, {writer});
    const std::string bytes = EncodeRequest(request);
    process->write(bytes.data(), static_cast<qint64>(bytes.size()));
    process->closeWriteChannel();
}

void ElevatedWriter::Finish(QProcess* process, const ElevatedOutcome& outcome) {
    process->disconnect(this);
    process->deleteLater();
    if (done_) {
        Done done = std::exchange(done_, nullptr);
        done(outcome);
    }
}

}  // namespace torvane
