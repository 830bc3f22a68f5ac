#pragma once
// One PDF file loaded into the merge library for one append: the document to add or the copy it is
// added to. Its document leaves the library when the object goes.

#include <QString>

class QDebug;

class MergeFile {
public:
    // Loads the file without a password; a file that needs one is marked protected.
    explicit MergeFile(const QString& path);
    ~MergeFile();
    MergeFile(const MergeFile&) = delete;
    MergeFile& operator=(const MergeFile&) = delete;

    // Asks for the password of a protected file until one opens it or the user gives up. True also
    // for a file that failed to load for another reason: appending it then fails.
    bool ensureValidAndUnlocked();
    // Appends every page of source to this file's document and writes the result to outputPath;
    // source is closed on the way.
    bool append(MergeFile* source, const QString& outputPath);
    void close();

    int documentId() const;
    bool isProtected() const;
    QString path() const;
    bool hasPassword() const;

private:
    // Loads the file with password; while unlocking, a refusal is logged.
    bool load(const QString& password, bool unlocking);

    bool m_isProtected = false;
    int m_documentId = 0;
    QString m_path;
    QString m_password;
};

// "MergeFile(<id>, <path>)", with ", has passowrd" when a password opened it (never the password
// itself); "MergeFile(null)" for null.
QDebug operator<<(QDebug debug, const MergeFile* file);
