// Mozilla User Preferences
user_pref("mail.server.server1.directory", "/home/u/Mail/Local Folders");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("x", "a \"q\" \\ b");
user_pref("n", 5);
