#pragma once
// The application's home folder, laid out like a phone application's
// container: Documents, Library/Caches, Library/Preferences, tmp, and the
// device's address book in Library/AddressBook.
// Its root is the setting "home" or, by default, $XDG_DATA_HOME/placetag
// (~/.local/share/placetag). Folders are created on first use.

#include <string>

namespace kit {

class AppHome {
public:
    // The process-wide home, made on first use from the settings as they are
    // then; tests point it at a temporary folder.
    static AppHome& shared();
    // "" forgets the home, so the next shared() reads the settings again.
    static void setSharedRoot(const std::string& root);
    // The default root when the settings name none.
    static std::string defaultRoot();

    explicit AppHome(std::string root);
    const std::string& root() const { return root_; }
    std::string documents() const;
    std::string caches() const;
    std::string preferences() const;
    std::string tmp() const;
    std::string addressBook() const;

private:
    std::string ensure(const std::string& sub) const;
    std::string root_;
};

}  // namespace kit
