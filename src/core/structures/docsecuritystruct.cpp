/*
 * Compares two sets of security settings and prints them for debugging, with each password reduced
 * to whether it is empty.
 */
#include "docsecuritystruct.h"

namespace {

// Gives a log the state of a password field without its text.
const char* emptiness(const QString& password)
{
    return password.isEmpty() ? "empty" : "non-empty";
}

} // namespace

// New passwords are compared as text and are case-sensitive, so typing one makes two otherwise
// equal settings differ, even while the matching has flag stays the same.
bool DocSecurityStruct::operator==(const DocSecurityStruct& other) const
{
    return hasReadPassword == other.hasReadPassword && newReadPassword == other.newReadPassword &&
           hasModifyPassword == other.hasModifyPassword && newModifyPassword == other.newModifyPassword &&
           printing == other.printing && highQualityPrinting == other.highQualityPrinting &&
           copyingContent == other.copyingContent && accessibility == other.accessibility &&
           modifyContent == other.modifyContent && annotations == other.annotations && fillForms == other.fillForms &&
           managePages == other.managePages;
}

QDebug operator<<(QDebug debug, const DocSecurityStruct& security)
{
    // Restores the caller's stream settings on return, since nospace() and noquote() below would
    // otherwise carry over to whatever is printed next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "\nDocSecurityStruct{"
          << "\n    hasReadPassword: " << security.hasReadPassword
          << "\n    newReadPassword: " << emptiness(security.newReadPassword)
          << "\n    hasModifyPassword: " << security.hasModifyPassword
          << "\n    newModifyPassword: " << emptiness(security.newModifyPassword)
          << "\n    printing: " << security.printing << "\n    highQualityPrinting: " << security.highQualityPrinting
          << "\n    copyingContent: " << security.copyingContent << "\n    managePages: " << security.managePages
          << "\n    modifyContent: " << security.modifyContent << "\n    annotations: " << security.annotations
          << "\n    fillForms: " << security.fillForms << "\n    accessibility: " << security.accessibility << "}";
    return debug;
}
