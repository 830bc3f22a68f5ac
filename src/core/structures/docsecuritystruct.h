#pragma once
// The passwords and permissions as the security dialog shows and edits them. A plain value: never
// stored, and its debug text never shows a password.

#include <QDebug>
#include <QString>

struct DocSecurityStruct {
    bool hasReadPassword = false; // the user password
    QString newReadPassword;      // empty when none is to be set
    bool hasModifyPassword = false; // the owner password
    QString newModifyPassword;
    bool printing = true;
    bool highQualityPrinting = true;
    bool copyingContent = true;
    bool accessibility = true;
    bool modifyContent = true;
    bool annotations = true;
    bool fillForms = true;
    bool managePages = true;

    bool operator==(const DocSecurityStruct& other) const;
    bool operator!=(const DocSecurityStruct& other) const { return !(*this == other); }
};

QDebug operator<<(QDebug debug, const DocSecurityStruct& security);
