#pragma once
// The UI services of the tests with the document core's prompts: every password prompt gives up,
// a save with page errors replaces the file, and the image dialog answers imageFiles (recording
// what it was asked as "title|filter" and running whileImageDialog as long as it is open).

#include "core/uiprompts.h"

#include "wynuitest.h"

#include <functional>

class TestPrompts final : public TestUi, public UiPrompts {
public:
    QString getOpenImagesFileName(const QString&, const QString&) override { return QString(); }
    QStringList getOpenImagesFileNames(const QString& title, const QString& filter) override
    {
        imageDialogs << title + QLatin1Char('|') + filter;
        if (whileImageDialog)
            whileImageDialog();
        return imageFiles;
    }
    QString getAppendPdfFileName() override { return QString(); }
    QString getSavePdfFileName(const QString&) override { return QString(); }
    int showSaveFileErrors(const QSet<uint>&, bool) override { return 1; }
    int askFileChangedOnDisk(const QString&) override { return 0; }
    int askSaveOverIncompleteFile(const QString&, int, int) override { return 0; }
    int askSeparateHardLinks(const QString&, int) override { return 0; }
    void askUserPass(const QString&, PasswordCheckFuncPtr) override {}
    void askOwnerPass(const QString&, PasswordCheckFuncPtr, bool) override {}
    void askUserAndOwnerPass(const QString&, PasswordCheckFuncPtr, PasswordCheckFuncPtr) override {}

    QStringList imageFiles;
    QStringList imageDialogs;
    std::function<void()> whileImageDialog;
};
