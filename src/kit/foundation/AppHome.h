#pragma once
// The application's home folder, laid out like a phone application's
// container: Documents, Library/Preferences, tmp, and the device's address
// book in Library/AddressBook. Its root is the setting "home" or, by default,
// $XDG_DATA_HOME/placetag (~/.local/share/placetag).
//
// The caches live apart from it, where the desktop keeps caches (so backups
// skip them and cache cleaners find them): the folder "Caches" of the cache
// root, $XDG_CACHE_HOME/placetag (~/.cache/placetag). Whatever is named after
// the Caches folder beside it stays inside the cache root too. On first use
// the caches of older versions, the home's Library/Caches and the files named
// after it beside it, are removed.
//
// Folders are created on first use.

#include <mutex>
#include <string>

namespace kit {

class AppHome {
public:
    // The process-wide home, made on first use from the settings as they are
    // then; tests point it at a temporary folder.
    static AppHome& shared();
    // "" forgets the home, so the next shared() reads the settings again.
    // The cache root is the default one, as the environment then says.
    static void setSharedRoot(const std::string& root);
    // The default root when the settings name none.
    static std::string defaultRoot();
    // $XDG_CACHE_HOME/placetag, or ~/.cache/placetag.
    static std::string defaultCacheRoot();

    explicit AppHome(std::string root, std::string cacheRoot = defaultCacheRoot());
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;

    const std::string& root() const { return root_; }
    const std::string& cacheRoot() const { return cacheRoot_; }
    std::string documents() const;
    std::string caches() const;
    std::string preferences() const;
    std::string tmp() const;
    std::string addressBook() const;

private:
    void removeOldCaches() const;
    std::string root_;
    std::string cacheRoot_;
    mutable std::once_flag oldCachesRemoved_;
};

}  // namespace kit
