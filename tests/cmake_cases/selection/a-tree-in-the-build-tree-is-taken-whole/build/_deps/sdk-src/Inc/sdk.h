int sdk(void);
