#define F(a, b
) x
