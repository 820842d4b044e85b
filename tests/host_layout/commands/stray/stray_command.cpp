// A folder no command of the table names.
