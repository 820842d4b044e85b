// A folder the table of development.md does not list.
