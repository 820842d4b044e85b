// Named like a test, in a shared folder.
