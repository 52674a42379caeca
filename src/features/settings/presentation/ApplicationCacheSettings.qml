import Velmo.Settings

// The routed storage page at "/settings/storage": keeps the account's media file cache open and
// registered while it is shown, so that the page measures and clears it.
CacheSettingsScreen {
    MediaFileCacheHold {}
}
