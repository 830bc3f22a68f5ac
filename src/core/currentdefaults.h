#pragma once

class DefaultsProvider;

// The tools' stored defaults: the running program's provider, or (in tools and tests, where there
// is no Application) one provider shared by the whole process. Null only without a QCoreApplication.
DefaultsProvider* currentDefaults();
