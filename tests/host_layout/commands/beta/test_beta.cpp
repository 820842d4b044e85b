// Named like a test, in a command folder.
