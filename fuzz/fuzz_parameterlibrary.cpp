// The user parameter library reader on arbitrary bytes (library, import and export files share
// its format): a text is refused whole, or read into entries that hold nothing unreadable; a
// library tree shows them, with check boxes ticked and derived, and writes them back so that
// reading the written text gives the same entries again.
#include "fuzzsupport.h"
#include "jsoncounts.h"

#include <document/contentmemory.h>

#include <panels/userparameterlibrary.h>
#include <panels/userparametertreeview.h>

#include <QApplication>
#include <QJsonDocument>

#include <cstdlib>

namespace {

// The tree is a widget: it needs the widgets' application object, not the plain one of
// startFuzzApplication().
UserParameterTreeView &tree()
{
    static UserParameterTreeView *view = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        auto *created = new UserParameterTreeView;
        created->setCheckable(true);
        return created;
    }();
    return *view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UserParameterTreeView &view = tree();
    // The widgets stay on the main thread; the reader of outside text goes on the small stack.
    UserParameterLibrary::ReadResult read;
    runOnSmallStack(
            [&] {
                const QByteArray text = fuzzInput(data, size);
                read = UserParameterLibrary::parse(text);
                // The library is weighed by its values before its tree is built: the JSON
                // reader's tree holds no more than that count.
                const QJsonDocument document = QJsonDocument::fromJson(text);
                if (document.isNull())
                    return;
                const ContentMemory counted = ContentMemory::ofJson(text);
                const ReadCounts tree
                        = countJson(document.isObject() ? QJsonValue(document.object())
                                                        : QJsonValue(document.array()));
                if (tree.values > counted.jsonValues || tree.containers > counted.jsonContainers
                    || tree.textBytes > counted.jsonTextBytes)
                    std::abort();
            },
            GuiThreadStackBytes);
    if (read.status != UserParameterLibrary::ReadStatus::Read) {
        if (!read.entries.isEmpty() || read.unreadable != 0)
            std::abort();
        return 0;
    }
    // Nothing of what was read is left for the tree to turn into an entry it cannot write.
    if (UserParameterLibrary::parse(QJsonDocument(read.entries).toJson()).unreadable != 0)
        std::abort();

    view.loadEntries(read.entries);
    view.checkAll(Qt::Checked);
    const QJsonArray written = view.entries(false);
    if (view.entries(true) != written)
        std::abort();
    const UserParameterLibrary::ReadResult again
            = UserParameterLibrary::parse(QJsonDocument(written).toJson(QJsonDocument::Indented));
    if (again.status != UserParameterLibrary::ReadStatus::Read || again.unreadable != 0
        || again.entries != written)
        std::abort();
    view.checkAll(Qt::Unchecked);
    if (!view.entries(true).isEmpty())
        std::abort();
    return 0;
}
