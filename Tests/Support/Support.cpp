// Anchor of the test-support library, so that it exists before its first helper.
