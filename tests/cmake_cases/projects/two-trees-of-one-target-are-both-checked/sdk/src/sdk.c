int sdk;
