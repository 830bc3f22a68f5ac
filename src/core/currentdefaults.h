#pragma once

class DefaultsProvider;

// The tools' stored defaults: the core host's provider, or (in tools and tests, where there is no
// host) one provider shared by the whole process. Null only without a QCoreApplication.
DefaultsProvider* currentDefaults();
