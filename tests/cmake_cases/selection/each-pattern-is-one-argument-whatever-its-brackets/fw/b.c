int x98;
